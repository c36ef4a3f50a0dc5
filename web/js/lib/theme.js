// theme.js - the accent colours of the theme page storage names; any other value is purple.

export const THEME_KEY = 'dps-theme';

const THEMES = {
  cyan: ['#22D3EE', '#67E8F9', 'rgba(34,211,238,.45)'],
  blue: ['#3B82F6', '#93C5FD', 'rgba(59,130,246,.45)'],
  purple: ['#8B5CF6', '#C4B5FD', 'rgba(139,92,246,.45)'],
  green: ['#10B981', '#6EE7B7', 'rgba(16,185,129,.45)'],
  orange: ['#F97316', '#FDBA74', 'rgba(249,115,22,.45)'],
  yellow: ['#EAB308', '#FDE047', 'rgba(234,179,8,.45)'],
  pink: ['#EC4899', '#F9A8D4', 'rgba(236,72,153,.45)'],
};

export function applyTheme() {
  const theme = THEMES[localStorage.getItem(THEME_KEY)] ?? THEMES.purple;
  const root = document.documentElement.style;
  root.setProperty('--energy', theme[0]);
  root.setProperty('--energy-bright', theme[1]);
  root.setProperty('--energy-glow', theme[2]);
}
