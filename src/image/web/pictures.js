// The page's side of file_web.cpp: the pictures that the page fetched, by
// name, in Module.pictures (bytes a picture; a picture the server did not
// have is not there), all there once Module.picturesArrived has settled.
// Reads copy from them; nothing else is open.

mergeInto(LibraryManager.library, {
  $pizzadropPictures: [],

  pizzadrop_picture_open__deps: ['$pizzadropPictures'],
  pizzadrop_picture_open: function (name, size) {
    var pictures = Module['pictures'] || {};
    var key = UTF8ToString(name);
    if (!Object.prototype.hasOwnProperty.call(pictures, key)) return -1;
    var bytes = pictures[key];
    var handle = pizzadropPictures.indexOf(null);
    if (handle < 0) handle = pizzadropPictures.length;
    pizzadropPictures[handle] = bytes;
    HEAPF64[size >> 3] = bytes.length;
    return handle;
  },

  pizzadrop_picture_read__deps: ['$pizzadropPictures'],
  pizzadrop_picture_read: function (handle, at, out, count) {
    var bytes = pizzadropPictures[handle];
    var part = bytes.subarray(Math.min(at, bytes.length), Math.min(at + count, bytes.length));
    HEAPU8.set(part, out);
    return part.length;
  },

  // The wait keeps the runtime alive: main has returned by then.
  pizzadrop_pictures_then__deps: ['$runtimeKeepalivePush', '$runtimeKeepalivePop', '$callUserCallback'],
  pizzadrop_pictures_then: function (next) {
    runtimeKeepalivePush();
    Promise.resolve(Module['picturesArrived']).then(function () {
      runtimeKeepalivePop();
      callUserCallback(function () { {{{ makeDynCall('v', 'next') }}}(); });
    });
  },

  pizzadrop_picture_close__deps: ['$pizzadropPictures'],
  pizzadrop_picture_close: function (handle) {
    pizzadropPictures[handle] = null;
  },
});
