// The page around the game: sizes the canvas to the screen at the device's
// pixel ratio, passes pointer events on, starts the mix on the audio thread
// once a touch allows it, shows the share sheet, keeps the persistent folder in
// IndexedDB and registers the service worker. It is a file of its own because
// the Content-Security-Policy allows no inline script.
'use strict';

(function () {
  var kNoticeSeconds = 10;

  var canvas = document.getElementById('game');
  var notice = document.getElementById('notice');
  // The module draws with WebGL 2 where it can; only without it does the
  // page put the software rasteriser's pixels on a 2D canvas.
  var drawing = null;
  var game = null;
  var size = screenSize();
  var firstFrame = true;

  function screenSize() {
    var rect = canvas.getBoundingClientRect();
    var ratio = window.devicePixelRatio || 1;
    // The device's full pixel size, large tablets too: a canvas scaled up
    // draws soft.
    return {
      width: Math.max(1, Math.round(rect.width * ratio)),
      height: Math.max(1, Math.round(rect.height * ratio)),
      ratio: ratio,
    };
  }

  function resize() {
    var next = screenSize();
    if (next.width === size.width && next.height === size.height && next.ratio === size.ratio) return;
    size = next;
    if (game) game._quorvane_resize(size.width, size.height, size.ratio);
  }

  window.addEventListener('resize', resize);
  window.addEventListener('orientationchange', resize);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', resize);
  if (window.ResizeObserver) new ResizeObserver(resize).observe(canvas);

  // --- touch and mouse ------------------------------------------------------

  function pointer(phase) {
    return function (event) {
      if (!game) return;
      if (phase === 0) {
        if (event.button > 0) return;
        if (canvas.setPointerCapture) canvas.setPointerCapture(event.pointerId);
      }
      var rect = canvas.getBoundingClientRect();
      var x = (event.clientX - rect.left) * size.width / Math.max(1, rect.width);
      var y = (event.clientY - rect.top) * size.height / Math.max(1, rect.height);
      game._quorvane_pointer(phase, event.pointerId, x, y);
      // A lift is a user gesture: the moment a browser lets sound start.
      if (phase === 0 || phase === 2) startSound();
      event.preventDefault();
    };
  }

  canvas.addEventListener('pointerdown', pointer(0));
  canvas.addEventListener('pointermove', pointer(1));
  canvas.addEventListener('pointerup', pointer(2));
  canvas.addEventListener('pointercancel', pointer(3));
  // No scroll, pinch, double-tap zoom or long-press menu anywhere.
  var stop = function (event) { event.preventDefault(); };
  document.addEventListener('touchmove', stop, {passive: false});
  document.addEventListener('gesturestart', stop, {passive: false});
  document.addEventListener('dblclick', stop, {passive: false});
  canvas.addEventListener('contextmenu', stop);

  // --- sound ----------------------------------------------------------------

  // The mix runs on the audio thread, in an AudioWorklet (sound_worklet.js)
  // with a module of its own (quorvane-sound.wasm); the game posts it its
  // sound commands through the worklet's port. Nothing is shared between
  // the threads, so the page needs no cross-origin isolation.
  var audio = null;

  // Called from a touch: a browser starts sound only from a user gesture.
  function startSound() {
    askForPersistence();
    if (audio === false) return;
    if (!audio) audio = makeAudio();
    if (audio && audio.context.state !== 'running' && !document.hidden) {
      audio.context.resume().catch(function () {});
    }
  }

  function noSound(why) {
    console.warn('quorvane: sound: ' + why + '; the game is silent');
    if (audio && audio.context) audio.context.close().catch(function () {});
    audio = false;
  }

  function makeAudio() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      noSound('this browser has no Web Audio');
      return false;
    }
    // The device's own rate: the worklet resamples the 48 kHz mix to it.
    var context = new Context({latencyHint: 'interactive'});
    var made = {context: context, node: null, ready: false, started: false, peak: 0, heard: []};
    if (!context.audioWorklet) {
      audio = made;
      noSound('this browser has no AudioWorklet');
      return false;
    }
    var module = fetch('quorvane-sound.wasm').then(function (response) {
      if (!response.ok) throw new Error('quorvane-sound.wasm: ' + response.status);
      return response.arrayBuffer();
    });
    Promise.all([module, context.audioWorklet.addModule('sound_worklet.js')]).then(function (loaded) {
      var node = new AudioWorkletNode(context, 'quorvane-sound',
                                      {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
      node.port.onmessage = function (event) {
        var message = event.data;
        if (message.peak !== undefined) made.peak = Math.max(made.peak, message.peak);
        if (message.heard) made.heard.splice(0).forEach(function (done) { done(); });
        if (message.ready) {
          made.ready = true;
          follow();
        }
        if (message.failed) noSound(message.failed);
      };
      node.connect(context.destination);
      var bank = game.FS.readFile('/content/sound_bank.json');
      node.port.postMessage({module: loaded[0], bank: bank}, [loaded[0]]);
      made.node = node;
    }).catch(function (error) { noSound(String(error)); });
    // The game sends commands only while the context plays; when it plays
    // again, the game brings the mix to where it stands.
    var follow = function () {
      var running = context.state === 'running' && made.ready;
      if (running && !made.started) {
        made.started = true;
        game._quorvane_audio_start();
      } else if (!running && made.started) {
        made.started = false;
        game._quorvane_audio_stop();
      }
    };
    context.onstatechange = follow;
    return made;
  }

  function sendSound(commands, probe) {
    if (!audio || !audio.node) return;
    audio.node.port.postMessage({commands: commands, probe: probe});
  }

  document.addEventListener('visibilitychange', function () {
    if (!audio) return;
    if (document.hidden) audio.context.suspend().catch(function () {});
    else audio.context.resume().catch(function () {});
  });

  // --- storage --------------------------------------------------------------

  var persistenceAsked = false;

  // Asks the browser not to evict the saved progress when space runs low.
  function askForPersistence() {
    if (persistenceAsked) return;
    persistenceAsked = true;
    if (!navigator.storage || !navigator.storage.persist) return;
    navigator.storage.persisted().then(function (persisted) {
      return persisted || navigator.storage.persist();
    }).catch(function () {});
  }

  // The persistent folder (the screenshot) lives in IndexedDB between visits.
  function mountPersistentFolder(module) {
    var FS = module.FS;
    FS.mkdir('/persistent');
    try {
      FS.mount(FS.filesystems.IDBFS, {}, '/persistent');
    } catch (error) {
      console.warn('QuorvaneRoom: the persistent folder stays in memory: ' + error);
      return;
    }
    module.addRunDependency('persistent-folder');
    FS.syncfs(true, function (error) {
      if (error) console.warn('QuorvaneRoom: the persistent folder could not be read: ' + error);
      module.removeRunDependency('persistent-folder');
    });
  }

  // --- sharing --------------------------------------------------------------

  var noticeTimer = 0;
  var pictureAddress = '';

  // Screenshots still being encoded, by path: each a promise of the PNG's bytes.
  var captures = {};

  var encoder = null;  // the worker that encodes screenshots, made on first use
  var encodings = {};  // what each request to it is waiting for, by id
  var encodingId = 0;

  // The canvas's picture as PNG bytes. The picture is taken now, in this
  // task, while the canvas holds the frame just drawn; a worker encodes it.
  // Without workers that take pictures, the canvas encodes it itself (its
  // copy of the picture then costs the main thread).
  function encodeCanvas() {
    if (!window.Worker || !window.createImageBitmap || !window.OffscreenCanvas) {
      return new Promise(function (done) {
        canvas.toBlob(function (blob) {
          if (!blob) return done(null);
          blob.arrayBuffer().then(function (buffer) { done(new Uint8Array(buffer)); }, function () { done(null); });
        }, 'image/png');
      });
    }
    if (!encoder) {
      encoder = new Worker('capture_worker.js');
      encoder.onmessage = function (event) {
        var answer = event.data;
        var done = encodings[answer.id];
        delete encodings[answer.id];
        if (answer.error) console.warn('quorvane: screenshot: ' + answer.error);
        if (done) done(answer.bytes ? new Uint8Array(answer.bytes) : null);
      };
    }
    var id = ++encodingId;
    var bitmap = createImageBitmap(canvas);
    return new Promise(function (done) {
      encodings[id] = done;
      bitmap.then(function (picture) {
        encoder.postMessage({id: id, bitmap: picture}, [picture]);
      }, function (error) {
        delete encodings[id];
        console.warn('quorvane: screenshot: ' + error);
        done(null);
      });
    });
  }

  // The canvas's picture as a PNG file in the module's folder.
  function capture(path) {
    captures[path] = encodeCanvas().then(function (bytes) {
      if (!bytes) {
        console.warn('quorvane: screenshot: the canvas gave no picture');
        return null;
      }
      try {
        game.FS.writeFile(path, bytes);
        page.syncFiles();
      } catch (error) {
        console.warn('quorvane: screenshot: could not write ' + path + ': ' + error);
      }
      return bytes;
    });
    captures[path].then(function () { delete captures[path]; });
  }

  function readPicture(path) {
    if (!path) return Promise.resolve(null);
    if (captures[path]) return captures[path];
    try {
      return Promise.resolve(game.FS.readFile(path));
    } catch (error) {
      console.warn('quorvane: share: no picture in ' + path + '; sharing the text');
      return Promise.resolve(null);
    }
  }

  function share(request) {
    readPicture(request.picturePath).then(function (picture) {
      request.picture = picture && picture.length ? picture : null;
      shareNow(request);
    });
  }

  function shareNow(request) {
    var file = request.picture ? new File([request.picture], 'image.png', {type: 'image/png'}) : null;
    var data = file ? {files: [file], text: request.text} : {text: request.text};
    if (navigator.share && navigator.canShare && navigator.canShare(data) && (file || !request.picture)) {
      navigator.share(data).catch(function (error) {
        // The player closed the sheet: nothing more to offer.
        if (error && error.name === 'AbortError') return;
        copyAndOffer(request, file);
      });
      return;
    }
    copyAndOffer(request, file);
  }

  // Without a share sheet that takes files: the text and links go to the
  // clipboard and the picture is offered as a download.
  function copyAndOffer(request, file) {
    var copied = navigator.clipboard && navigator.clipboard.writeText
      ? navigator.clipboard.writeText(request.text)
      : Promise.reject(new Error('no clipboard'));
    copied.then(function () {
      showNotice(request.copiedNotice, file, request.saveLabel);
    }, function () {
      // Nothing copied: the text itself, to select by hand.
      showNotice(request.text, file, request.saveLabel);
    });
  }

  function showNotice(message, file, saveLabel) {
    notice.textContent = '';
    var text = document.createElement('p');
    text.textContent = message;
    notice.appendChild(text);
    if (file) {
      if (pictureAddress) URL.revokeObjectURL(pictureAddress);
      pictureAddress = URL.createObjectURL(file);
      var save = document.createElement('a');
      save.href = pictureAddress;
      save.download = 'image.png';
      save.textContent = saveLabel;
      notice.appendChild(save);
    }
    var close = document.createElement('button');
    close.type = 'button';
    close.textContent = '\u00d7';
    close.setAttribute('aria-label', 'close');
    close.addEventListener('click', hideNotice);
    notice.appendChild(close);
    notice.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(hideNotice, kNoticeSeconds * 1000);
  }

  function hideNotice() {
    notice.hidden = true;
  }

  // --- the module -----------------------------------------------------------

  var page = {
    screenSize: function () {
      size = screenSize();
      return size;
    },
    present: function (pixels, width, height) {
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
      if (!drawing) drawing = canvas.getContext('2d', {alpha: false});
      drawing.putImageData(new ImageData(pixels, width, height), 0, 0);
      page.shown();
    },
    shown: function () {
      if (firstFrame) {
        firstFrame = false;
        performance.mark('quorvane-first-frame');
      }
    },
    capture: capture,
    openPage: function (address) {
      window.open(address, '_blank', 'noopener,noreferrer');
    },
    share: share,
    sendSound: sendSound,
    syncFiles: function () {
      game.FS.syncfs(false, function (error) {
        if (error) console.warn('QuorvaneRoom: the persistent folder could not be saved: ' + error);
      });
    },
  };

  function fail(error) {
    console.error('QuorvaneRoom could not start: ' + error);
    var message = document.createElement('p');
    message.className = 'failure';
    message.textContent = 'QuorvaneRoom could not start in this browser.';
    document.body.appendChild(message);
  }

  if (typeof createQuorvane !== 'function' || typeof WebAssembly !== 'object') {
    fail('no WebAssembly');
    return;
  }

  createQuorvane({
    page: page,
    preRun: [mountPersistentFolder],
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
  }).then(function (module) {
    game = module;
    resize();
    // What tests and benchmarks ask: an object's state and where it is on
    // the page, in CSS pixels.
    window.quorvane = {
      inspect: function (name) {
        var answer = JSON.parse(module.ccall('quorvane_inspect', 'string', ['string'], [name]));
        if (typeof answer.x === 'number') {
          var rect = canvas.getBoundingClientRect();
          answer.x = rect.left + answer.x * rect.width / size.width;
          answer.y = rect.top + answer.y * rect.height / size.height;
        }
        return answer;
      },
      // The last frame through the GPU and the software rasteriser: how far
      // apart they are (see quorvane_compare_rasterisers).
      compareRasterisers: function (tolerance) {
        return JSON.parse(module.ccall('quorvane_compare_rasterisers', 'string', ['number'], [tolerance]));
      },
      // Frame costs and tap latencies since the last ask, in milliseconds.
      measures: function () {
        return JSON.parse(module.ccall('quorvane_measures', 'string', [], []));
      },
      // Whether the mix is playing, at what rate, and the loudest sample
      // since the last ask.
      sound: function () {
        if (!audio) return {state: audio === false ? 'unavailable' : 'waiting for a touch', playing: false, peak: 0};
        var peak = audio.peak;
        audio.peak = 0;
        return {state: audio.context.state, playing: audio.started, peak: peak, rate: audio.context.sampleRate,
                worklet: Boolean(audio.node)};
      },
      // Milliseconds from a click posted by the game to its first sample
      // leaving the audio thread (and the message saying so coming back);
      // a measure where nothing else sounds, as at the title.
      soundLatency: function () {
        return new Promise(function (done, failed) {
          if (!audio || !audio.started) return failed(new Error('the sound does not play'));
          var posted = performance.now();
          audio.heard.push(function () { done(performance.now() - posted); });
          if (module._quorvane_audio_probe() !== 1) failed(new Error('the sound does not play'));
        });
      },
    };
    keepOffline(module);
  }, fail);

  // --- offline play and new versions ---------------------------------------

  var kUpdateTexts = {
    ja: '新しいバージョンがあります。タッチして更新',
    ko: '새 버전이 있습니다. 터치하면 업데이트됩니다',
    en: 'A new version is ready. Touch to update',
  };
  var kCheckSeconds = 1;

  function language() {
    var tag = ((navigator.languages && navigator.languages[0]) || navigator.language || '').toLowerCase();
    return tag.indexOf('ja') === 0 ? 'ja' : tag.indexOf('ko') === 0 ? 'ko' : 'en';
  }

  // Registered once the game has loaded, so that the worker stores what the
  // page has just loaded instead of loading it all again.
  function keepOffline(module) {
    if (!('serviceWorker' in navigator)) return;
    var updating = false;
    var update = document.getElementById('update');
    update.textContent = kUpdateTexts[language()];
    update.addEventListener('click', function () {
      navigator.serviceWorker.getRegistration().then(function (registration) {
        if (!registration || !registration.waiting) return;
        updating = true;
        registration.waiting.postMessage('take over');
      });
    });
    navigator.serviceWorker.addEventListener('controllerchange', function () {
      // Into the new version; progress is saved at every step.
      if (updating) location.reload();
    });
    navigator.serviceWorker.register('sw.js').then(function (registration) {
      // A new version waits until the player takes it; it is offered at the
      // title only, never in the middle of play.
      // Registering has just looked for a new version; coming back to the
      // title from the room is the next good moment to look again.
      var atTitle = null;
      setInterval(function () {
        var scene = JSON.parse(module.ccall('quorvane_inspect', 'string', ['string'], [''])).scene;
        var nowAtTitle = scene === 'QuorvaneTitleScene';
        if (nowAtTitle && atTitle === false) registration.update().catch(function () {});
        atTitle = nowAtTitle;
        var ready = Boolean(registration.waiting && navigator.serviceWorker.controller);
        update.hidden = !(ready && atTitle) || updating;
      }, kCheckSeconds * 1000);
    }).catch(function (error) {
      console.warn('QuorvaneRoom: no offline play: ' + error);
    });
  }
})();
