// theme.js - the main page's colour theme: its energy tokens on the root, the id in page
// storage (which the other pages read when they load) and the dot on the skin-centre button.
import { byId } from '../lib/dom.js';
import { setRootColours, THEME_KEY, themeColours } from '../lib/theme.js';

export { currentTheme } from '../lib/theme.js';

/**
 * Applies theme `id` and stores it. An id not in the table shows purple but is stored as it
 * is: the page only ever passes ids of the table.
 */
export function applyTheme(id) {
  const theme = themeColours(id);
  setRootColours({
    '--color-energy': theme.energy,
    '--color-energy-bright': theme.bright,
    '--color-energy-dim': theme.dim,
    '--color-border-energy': theme.border,
    '--glow-energy': theme.glow,
    '--color-text-on-energy': theme.onEnergy,
  });
  try {
    localStorage.setItem(THEME_KEY, id);
  } catch {
    // Without storage the theme lasts as long as the page.
  }
  byId('themeBtn')?.style.setProperty('--th-cur', theme.energy);
}
