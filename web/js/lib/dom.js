// dom.js - the pages' DOM helpers. Outside values (names, messages, anything the back end
// or storage gives) only ever go in as text or attribute values; escapeHtml is for the few
// places that build markup.

export const byId = (id) => document.getElementById(id);

/** Writes the text only when it changed, so an unchanged row is not touched. */
export function setText(el, text) {
  if (el.textContent !== text) el.textContent = text;
}

export function setTitle(el, text) {
  if (el.title !== text) el.title = text;
}

export function setShown(el, shown) {
  el.classList.toggle('hidden', !shown);
}

/** A new element of `tag` with these classes and, optionally, this text. */
export function make(tag, className = '', text = null) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== null) el.textContent = text;
  return el;
}

/** A dictionary text whose lines are split by "<br>": its lines as text, with line breaks. */
export function setLines(el, text) {
  const parts = String(text).split('<br>');
  el.replaceChildren(...parts.flatMap((line, i) => (i ? [make('br'), line] : [line])));
}

const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

/** escapeHtml for any outside value: null and undefined become the empty text. */
export function esc(text) {
  return text === null || text === undefined ? '' : escapeHtml(text);
}
