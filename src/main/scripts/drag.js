// Window dragging from the page's drag regions. Called with the bridge's names:
// { bridge: <page-side object>, invoke: <its call function>, command: <start-dragging>,
//   label: <the window to move> }.
(function (names) {
  if (window.__corvaneDragInit) return;
  window.__corvaneDragInit = true;
  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0) return;
    var target = event.target;
    if (target && typeof target.closest === 'function' &&
        target.closest('button, a, [role="button"], input, select, textarea')) {
      return;
    }
    for (var el = target; el; el = el.parentElement) {
      if (typeof el.hasAttribute === 'function' && el.hasAttribute('data-drag-region')) {
        event.preventDefault();
        // Looked up at each press: the page may lack the bridge, or gain it later.
        var bridge = window[names.bridge];
        if (bridge) {
          bridge[names.invoke](names.command, { label: names.label });
        }
        return;
      }
    }
  });
})
