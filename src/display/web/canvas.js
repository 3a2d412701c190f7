// The page's side of the canvas back-end (canvas.cpp): the canvas, its 2D
// context, its size on the page and in full screen, the presentation
// passes, each run once asked for, and the timer that brings the scene's
// frames.

mergeInto(LibraryManager.library, {
  $pizzadropPage__deps: ['$runtimeKeepalivePop', '$callUserCallback'],
  $pizzadropPage: {
    canvas: null,
    context: null,
    passAsked: false,
    // The frames' pause, and whether they rest: the next frame would change
    // nothing, and nothing has asked for a pass since (canvas.cpp).
    pauseMs: 0,
    resting: false,
    // What the frames' timer runs: the next frame's task; at rest, only the
    // timer again, so that the frames keep their rhythm.
    frameTask: function () {
      var page = pizzadropPage;
      if (page.resting) {
        setTimeout(page.frameTask, page.pauseMs);
        return;
      }
      runtimeKeepalivePop();
      callUserCallback(_pizzadrop_frame_task);
    },
    width: 0,
    height: 0,
    scaleX: 1,  // CSS pixels a Screen pixel, across
    scaleY: 1,  // and down
    noMenu: function (event) { event.preventDefault(); },
    // Each Screen pixel covers a whole number of device pixels, so that
    // nearest-neighbour scaling draws every one the same size and sharp. In a
    // window that is the whole number nearest to one CSS pixel; in full
    // screen the largest that fits, with black around. A window too small
    // for that (a phone) shows the canvas whole, as large as the room
    // allows, in proportion to the nearest device pixel.
    fit: function () {
      var page = pizzadropPage;
      var canvas = page.canvas;
      var ratio = window.devicePixelRatio || 1;
      var style = canvas.style;
      var factor;
      if (document.fullscreenElement === canvas) {
        var across = Math.floor(window.innerWidth * ratio / page.width);
        var down = Math.floor(window.innerHeight * ratio / page.height);
        factor = Math.max(1, Math.min(across, down));
        style.margin = '';
        // The browser stretches a full-screen element over the whole screen;
        // the padding around its content keeps the pixels whole.
        var width = factor * page.width / ratio;
        var height = factor * page.height / ratio;
        var left = Math.floor((window.innerWidth - width) / 2 * ratio) / ratio;
        var top = Math.floor((window.innerHeight - height) / 2 * ratio) / ratio;
        style.padding = top + 'px ' + (window.innerWidth - width - left) + 'px ' +
                        (window.innerHeight - height - top) + 'px ' + left + 'px';
      } else {
        factor = Math.max(1, Math.round(ratio));
        style.padding = '';
        // The room is the body's, inside the padding that keeps the page
        // clear of a phone's notch and rounded corners.
        var body = getComputedStyle(document.body);
        var roomX = window.innerWidth - parseFloat(body.paddingLeft) - parseFloat(body.paddingRight);
        var roomY = window.innerHeight - parseFloat(body.paddingTop) - parseFloat(body.paddingBottom);
        // The page's line below the canvas, while it shows one (its help
        // for a first visit), lies in the canvas's bottom margin. Where the
        // centred canvas leaves room for it, an equal top margin keeps the
        // canvas centred; elsewhere the canvas fits the room above it.
        var line = document.getElementById('help');
        var below = line && !line.hidden ? line.offsetHeight : 0;
        style.margin = below ? below + 'px 0' : '';
        if (below) {
          var tall = Math.min(factor * page.height, Math.floor(roomY * ratio + 1e-9),
                              Math.floor(roomX * ratio * page.height / page.width + 1e-9)) / ratio;
          if (roomY - tall < 2 * below) {
            style.margin = '0 0 ' + below + 'px';
            roomY -= below;
          }
        }
        if (factor * page.width > roomX * ratio || factor * page.height > roomY * ratio) {
          // In device pixels, from the side that the room limits; the
          // nudge keeps a product like 1080 × 415 / 600 from flooring below 747.
          var nudge = 1e-9;
          var wide = Math.floor(roomX * ratio + nudge);
          var high = Math.floor(roomY * ratio + nudge);
          if (wide * page.height <= high * page.width) {
            high = Math.floor(wide * page.height / page.width + nudge);
          } else {
            wide = Math.floor(high * page.width / page.height + nudge);
          }
          wide = Math.max(1, wide);
          high = Math.max(1, high);
          style.width = wide / ratio + 'px';
          style.height = high / ratio + 'px';
          page.scaleX = wide / ratio / page.width;
          page.scaleY = high / ratio / page.height;
          return;
        }
      }
      style.width = factor * page.width / ratio + 'px';
      style.height = factor * page.height / ratio + 'px';
      page.scaleX = page.scaleY = factor / ratio;
    },
  },

  pizzadrop_canvas_open__deps: ['$pizzadropPage'],
  pizzadrop_canvas_open: function (width, height) {
    if (typeof document === 'undefined') return 0;
    var page = pizzadropPage;
    var canvas = document.createElement('canvas');
    canvas.id = 'screen';
    canvas.width = width;
    canvas.height = height;
    canvas.tabIndex = 0;
    // What a reader says it is: a surface that takes the pointer and the keys.
    canvas.setAttribute('role', 'application');
    canvas.setAttribute('aria-label', 'Pizzadrop: a kitchen table. A click or a tap drops a pizza; Escape ends the toy.');
    page.canvas = canvas;
    page.width = width;
    page.height = height;
    // Opaque: whatever the Screen's alpha bytes say, the page never shows
    // through. A new canvas is black, as a new Screen is. Desynchronized: the
    // browser shows each update without the page's own paint cycle, which
    // has nothing else to draw; while the table shakes that spares it about
    // a third of its work. Read frequently: the canvas is kept in memory,
    // where each frame's whole-canvas update is a copy. WebKit otherwise
    // keeps it on the graphics card and uploads every update: 1.15 ms an
    // update against 0.17 ms measured, and about 43 frames a second against
    // 51 while pizzas rain.
    page.context = canvas.getContext('2d', { alpha: false, desynchronized: true, willReadFrequently: true });
    page.context.fillStyle = '#000';
    page.context.fillRect(0, 0, width, height);
    canvas.addEventListener('contextmenu', page.noMenu);
    page.fit();
    (document.getElementById('toy') || document.body).appendChild(canvas);
    canvas.focus({ preventScroll: true });
    return 1;
  },

  pizzadrop_canvas_close__deps: ['$pizzadropPage'],
  pizzadrop_canvas_close: function () {
    var page = pizzadropPage;
    if (!page.canvas) return;
    if (document.fullscreenElement === page.canvas) document.exitFullscreen().catch(function () {});
    page.canvas.removeEventListener('contextmenu', page.noMenu);
    page.canvas.remove();
    page.canvas = null;
    page.context = null;
  },

  // Lines first to first + lines − 1, from R, G, B, A bytes.
  pizzadrop_canvas_present__deps: ['$pizzadropPage'],
  pizzadrop_canvas_present: function (rgba, firstLine, lines, width) {
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, lines * width * 4);
    pizzadropPage.context.putImageData(new ImageData(bytes, width, lines), 0, firstLine);
  },

  // A point of the page in Screen pixels, rounded down. The browser draws
  // the canvas from the device pixel nearest to its place on the page.
  pizzadrop_canvas_point__deps: ['$pizzadropPage'],
  pizzadrop_canvas_point: function (clientX, clientY, xy) {
    var page = pizzadropPage;
    var box = page.canvas.getBoundingClientRect();
    var style = getComputedStyle(page.canvas);
    var ratio = window.devicePixelRatio || 1;
    var snap = function (v) { return Math.round(v * ratio) / ratio; };
    var left = snap(box.left + parseFloat(style.paddingLeft) + parseFloat(style.borderLeftWidth));
    var top = snap(box.top + parseFloat(style.paddingTop) + parseFloat(style.borderTopWidth));
    HEAP32[xy >> 2] = Math.floor((clientX - left) / page.scaleX);
    HEAP32[(xy >> 2) + 1] = Math.floor((clientY - top) / page.scaleY);
  },

  pizzadrop_canvas_focus__deps: ['$pizzadropPage'],
  pizzadrop_canvas_focus: function () {
    pizzadropPage.canvas.focus({ preventScroll: true });
  },

  pizzadrop_canvas_fit__deps: ['$pizzadropPage'],
  pizzadrop_canvas_fit: function () {
    pizzadropPage.fit();
  },

  // Asked in the pass right after the key press, which still counts as the
  // user's gesture that the browser wants before it goes full screen. A
  // refusal leaves the page as it was.
  pizzadrop_canvas_toggle_full_screen__deps: ['$pizzadropPage'],
  pizzadrop_canvas_toggle_full_screen: function () {
    var canvas = pizzadropPage.canvas;
    var done = document.fullscreenElement === canvas ? document.exitFullscreen()
                                                     : canvas.requestFullscreen({ navigationUI: 'hide' });
    done.catch(function () {});
  },

  // The page is visible and has the focus.
  pizzadrop_page_active: function () {
    return !document.hidden && document.hasFocus() ? 1 : 0;
  },

  // A microtask: after the running task, a page event's, and before the
  // browser paints or runs the next. A frame's task runs its pass itself
  // (canvas.cpp).
  pizzadrop_pass_soon__deps: ['$pizzadropPage'],
  pizzadrop_pass_soon: function () {
    var page = pizzadropPage;
    page.resting = false;  // what asks may have changed what the next frame does
    if (page.passAsked) return;
    page.passAsked = true;
    queueMicrotask(function () {
      page.passAsked = false;
      _pizzadrop_presentation_pass();
    });
  },

  // The frames' pause: after the milliseconds given, the browser's timer
  // brings the next frame's task (canvas.cpp). It keeps the runtime alive:
  // main has returned by then.
  pizzadrop_frame_timer__deps: ['$pizzadropPage', '$runtimeKeepalivePush'],
  pizzadrop_frame_timer: function (milliseconds) {
    runtimeKeepalivePush();
    pizzadropPage.pauseMs = milliseconds;
    setTimeout(pizzadropPage.frameTask, milliseconds);
  },

  // From the end of a frame's task until a pass is asked for, the frames'
  // timer brings no frame: the next would change nothing.
  pizzadrop_frames_rest__deps: ['$pizzadropPage'],
  pizzadrop_frames_rest: function (on) {
    pizzadropPage.resting = !!on;
  },
});
