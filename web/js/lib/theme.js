// theme.js - the colours of the theme page storage names; any other value is purple. The
// overlay pages get the main, bright, glow and border colours and the main colour at the
// opacities of SHADES, as --energy-a08 (0.08) to --energy-a70 (0.70); the ball gets the
// energy tokens of styles-theme.css.

export const THEME_KEY = 'dps-theme';

const THEMES = {
  cyan: { energy: '#22D3EE', bright: '#67E8F9', dim: '#155E75', border: '#17B8CF', glow: 'rgba(34,211,238,.45)', onEnergy: '#062A30' },
  blue: { energy: '#3B82F6', bright: '#93C5FD', dim: '#1E40AF', border: '#2563EB', glow: 'rgba(59,130,246,.45)', onEnergy: '#F0F7FF' },
  purple: { energy: '#8B5CF6', bright: '#C4B5FD', dim: '#5B21B6', border: '#7C3AED', glow: 'rgba(139,92,246,.45)', onEnergy: '#F5F0FF' },
  green: { energy: '#10B981', bright: '#6EE7B7', dim: '#065F46', border: '#059669', glow: 'rgba(16,185,129,.45)', onEnergy: '#062B21' },
  orange: { energy: '#F97316', bright: '#FDBA74', dim: '#9A3412', border: '#EA580C', glow: 'rgba(249,115,22,.45)', onEnergy: '#2B1405' },
  yellow: { energy: '#EAB308', bright: '#FDE047', dim: '#854D0E', border: '#CA8A04', glow: 'rgba(234,179,8,.45)', onEnergy: '#2A1E02' },
  pink: { energy: '#EC4899', bright: '#F9A8D4', dim: '#9D174D', border: '#DB2777', glow: 'rgba(236,72,153,.45)', onEnergy: '#2B0714' },
};

/** The theme ids, in the order the skin centre shows them. */
export const THEME_IDS = Object.keys(THEMES);

/** The colours of the theme `id`: energy, bright, dim, border, glow, onEnergy; purple's for any other. */
export function themeColours(id) {
  return Object.hasOwn(THEMES, id) ? THEMES[id] : THEMES.purple;
}

const SHADES = [0.08, 0.1, 0.14, 0.16, 0.2, 0.22, 0.24, 0.28, 0.3, 0.32, 0.38, 0.45, 0.5, 0.6, 0.65, 0.7];

/** The stored theme id; "purple" when it is missing, unknown or storage fails. */
export function currentTheme() {
  try {
    const id = localStorage.getItem(THEME_KEY) ?? '';
    return Object.hasOwn(THEMES, id) ? id : 'purple';
  } catch {
    return 'purple';
  }
}

const storedTheme = () => THEMES[currentTheme()];

/** The colour "#RRGGBB" at `opacity`, as rgba(). */
function withOpacity(hex, opacity) {
  const channels = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
  return `rgba(${channels.join(',')},${opacity})`;
}

/** Sets the custom properties of `colours` (name -> value) on the document's root. */
export function setRootColours(colours) {
  const root = document.documentElement.style;
  for (const [name, value] of Object.entries(colours)) root.setProperty(name, value);
}

/** The accent colours of the overlay pages (css/page.css). */
export function applyTheme() {
  const theme = storedTheme();
  setRootColours({
    '--energy': theme.energy,
    '--energy-bright': theme.bright,
    '--energy-glow': theme.glow,
    '--energy-border': theme.border,
    ...Object.fromEntries(SHADES.map((o) => [`--energy-a${String(Math.round(o * 100)).padStart(2, '0')}`, withOpacity(theme.energy, o)])),
  });
}

/** The ball's energy tokens (css/styles-theme.css); its running colour is the theme's. */
export function applyBallTheme() {
  const theme = storedTheme();
  setRootColours({
    '--color-energy': theme.energy,
    '--color-energy-bright': theme.bright,
    '--color-border-energy': theme.border,
    '--glow-energy': theme.glow,
    '--color-status-running': theme.energy,
  });
}
