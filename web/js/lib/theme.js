// theme.js - the accent colours of the theme page storage names; any other value is purple.
// Besides the main, bright and glow colours a page gets the border colour and the main
// colour at the opacities of SHADES, as --energy-a08 (0.08) to --energy-a70 (0.70).

export const THEME_KEY = 'dps-theme';

// Main, bright and border colour of each theme.
const THEMES = {
  cyan: ['#22D3EE', '#67E8F9', '#17B8CF'],
  blue: ['#3B82F6', '#93C5FD', '#2563EB'],
  purple: ['#8B5CF6', '#C4B5FD', '#7C3AED'],
  green: ['#10B981', '#6EE7B7', '#059669'],
  orange: ['#F97316', '#FDBA74', '#EA580C'],
  yellow: ['#EAB308', '#FDE047', '#CA8A04'],
  pink: ['#EC4899', '#F9A8D4', '#DB2777'],
};

const GLOW = 0.45;
const SHADES = [0.08, 0.1, 0.14, 0.16, 0.2, 0.22, 0.24, 0.28, 0.3, 0.32, 0.38, 0.45, 0.5, 0.6, 0.65, 0.7];

/** The colour "#RRGGBB" at `opacity`, as rgba(). */
function withOpacity(hex, opacity) {
  const channels = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
  return `rgba(${channels.join(',')},${opacity})`;
}

export function applyTheme() {
  const [main, bright, border] = THEMES[localStorage.getItem(THEME_KEY)] ?? THEMES.purple;
  const root = document.documentElement.style;
  root.setProperty('--energy', main);
  root.setProperty('--energy-bright', bright);
  root.setProperty('--energy-glow', withOpacity(main, GLOW));
  root.setProperty('--energy-border', border);
  for (const opacity of SHADES)
    root.setProperty(`--energy-a${String(Math.round(opacity * 100)).padStart(2, '0')}`, withOpacity(main, opacity));
}
