// Full screen of a page element: the header's "Full screen" button asks for the screen
// for a stage of its own (an element made here, not drawn until it is full screen); a
// click on the stage leaves full screen (document.exitFullscreen), as does Escape. Every
// change of full screen is reported with the viewport's size.
(function () {
  'use strict';
  var report = window.standinReport || function () {};

  var style = document.createElement('style');
  style.textContent =
    '#fullscreen-stage { position: fixed; left: 0; top: 0; width: 0; height: 0;' +
    ' overflow: hidden; visibility: hidden; }' +
    '#fullscreen-stage:fullscreen { visibility: visible; background: #fde68a;' +
    ' font: 24px sans-serif; display: flex; align-items: center; justify-content: center; }';
  document.head.appendChild(style);

  var stage = document.createElement('div');
  stage.id = 'fullscreen-stage';
  stage.textContent = 'Full screen: Escape or a click leaves it.';
  document.body.appendChild(stage);
  stage.addEventListener('click', function () {
    report('click', { target: 'fullscreen-stage' });
    document.exitFullscreen();
  });

  document.getElementById('fullscreen-button').addEventListener('click', function () {
    report('click', { target: 'fullscreen-button' });
    stage.requestFullscreen().catch(function (error) {
      report('fullscreen-refused', { error: String(error) });
    });
  });

  document.addEventListener('fullscreenchange', function () {
    var element = document.fullscreenElement;
    report('fullscreen', { element: element ? element.id : null,
                           width: window.innerWidth, height: window.innerHeight });
  });
})();
