// payload.js - an event's payload as an object: the shell may hand it over as JSON text.

/** The payload as an object; null when it is neither an object nor the JSON text of one. */
export function objectPayload(payload) {
  let value = payload;
  if (typeof payload === 'string') {
    try {
      value = JSON.parse(payload);
    } catch {
      return null;
    }
  }
  return value !== null && typeof value === 'object' ? value : null;
}
