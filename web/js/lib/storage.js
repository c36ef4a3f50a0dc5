// storage.js - page storage values the other pages write as JSON.

/** The stored value of `key`; `fallback` when it is missing or is not JSON. */
export function readStored(key, fallback) {
  try {
    return JSON.parse(localStorage.getItem(key) ?? 'null') ?? fallback;
  } catch {
    return fallback;
  }
}
