// Run in the page's own world of the top frame each time a page has loaded. A page that
// gives the keyboard focus to nothing leaves it nowhere a screen reader can see: WebKit
// reports the document as focused only while one of its elements is, so until the first
// Tab the reader has nothing to read. This focuses the page's body, made focusable from
// script alone (tabindex -1, never a Tab stop), without scrolling or drawing a focus ring;
// Tab then goes to the page's first element as it would have. The body's tabindex goes
// again as soon as the focus moves to anything else. A page that focused an element of
// its own, or has no body yet, is left as it is.
(function () {
  'use strict';
  var body = document.body;
  var active = document.activeElement;
  if (!body || (active && active !== body && active !== document.documentElement)) return;
  if (!body.hasAttribute('tabindex')) {
    body.setAttribute('tabindex', '-1');
    var handBack = function (event) {
      if (event.target === body) return;
      document.removeEventListener('focusin', handBack, true);
      if (body.getAttribute('tabindex') === '-1') body.removeAttribute('tabindex');
    };
    document.addEventListener('focusin', handBack, true);
  }
  body.focus({ preventScroll: true, focusVisible: false });
})();
