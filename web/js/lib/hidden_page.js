// hidden_page.js - a page whose window is hidden draws nothing: while the document is hidden
// its root carries the class "page-hidden", under which page.css pauses every animation, so
// an endless one (a breathing tag, an armed timer) costs no frames until the window shows.

/** Keeps the class in step with the document's visibility from now on. */
export function pauseAnimationsWhileHidden(doc = document) {
  const apply = () =>
    doc.documentElement.classList.toggle('page-hidden', doc.visibilityState === 'hidden');
  doc.addEventListener('visibilitychange', apply);
  apply();
}
