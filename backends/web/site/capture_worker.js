// Encodes a screenshot as PNG away from the page's main thread: it is given
// the canvas's picture as an ImageBitmap and answers with the PNG's bytes.
'use strict';

self.onmessage = function (event) {
  var request = event.data;
  var bitmap = request.bitmap;
  var canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  canvas.getContext('bitmaprenderer').transferFromImageBitmap(bitmap);
  canvas.convertToBlob({type: 'image/png'}).then(function (blob) {
    return blob.arrayBuffer();
  }).then(function (buffer) {
    self.postMessage({id: request.id, bytes: buffer}, [buffer]);
  }, function (error) {
    self.postMessage({id: request.id, error: String(error)});
  });
};
