// The module's side of the page: the functions the C++ backend calls
// (web_host.cpp). Storage and language are answered here; what touches the
// document (the canvas, new tabs, sharing, the file sync) is handed to the
// page object that site/main.js gives the module as Module.page.

mergeInto(LibraryManager.library, {
  $quorvaneText__deps: ['malloc'],
  $quorvaneText: function (text) {
    var size = lengthBytesUTF8(text) + 1;
    var pointer = _malloc(size);
    stringToUTF8(text, pointer, size);
    return pointer;
  },

  // The item as UTF-8 bytes with their length, so that a NUL in a damaged
  // item is read too; a text the error or nothing needs.
  $quorvaneBytes__deps: ['malloc'],
  $quorvaneBytes: function (text, lengthOut) {
    var bytes = new TextEncoder().encode(text);
    var pointer = _malloc(bytes.length + 1);
    HEAPU8.set(bytes, pointer);
    HEAPU8[pointer + bytes.length] = 0;
    HEAP32[lengthOut >> 2] = bytes.length;
    return pointer;
  },

  // 1 and the item, 0 when there is none, -1 and the reason when
  // localStorage cannot be read (blocked, or no storage in this browser).
  quorvane_storage_read__deps: ['$quorvaneText', '$quorvaneBytes'],
  quorvane_storage_read: function (key, textOut, lengthOut) {
    var text;
    try {
      text = window.localStorage.getItem(UTF8ToString(key));
    } catch (error) {
      HEAP32[textOut >> 2] = quorvaneText(String(error));
      return -1;
    }
    if (text === null) return 0;
    HEAP32[textOut >> 2] = quorvaneBytes(text, lengthOut);
    return 1;
  },

  // 1 when the item is written whole; 0 and the reason when not (full,
  // refused), and then the item is as it was. The text is length bytes, NULs
  // and all.
  quorvane_storage_write__deps: ['$quorvaneText'],
  quorvane_storage_write: function (key, text, length, errorOut) {
    try {
      var value = new TextDecoder().decode(HEAPU8.subarray(text, text + length));
      window.localStorage.setItem(UTF8ToString(key), value);
      return 1;
    } catch (error) {
      HEAP32[errorOut >> 2] = quorvaneText(String(error));
      return 0;
    }
  },

  // Copies an item as it is, every UTF-16 unit of it: 1 when copied (or
  // there was nothing), 0 and the reason when not.
  quorvane_storage_copy__deps: ['$quorvaneText'],
  quorvane_storage_copy: function (from, to, errorOut) {
    try {
      var text = window.localStorage.getItem(UTF8ToString(from));
      if (text !== null) window.localStorage.setItem(UTF8ToString(to), text);
      return 1;
    } catch (error) {
      HEAP32[errorOut >> 2] = quorvaneText(String(error));
      return 0;
    }
  },

  quorvane_language_tag: function (buffer, size) {
    var languages = navigator.languages;
    var tag = (languages && languages.length ? languages[0] : navigator.language) || '';
    stringToUTF8(tag, buffer, size);
  },

  quorvane_open_page: function (address) {
    Module['page'].openPage(UTF8ToString(address));
  },

  quorvane_share: function (text, picturePath, copiedNotice, saveLabel) {
    Module['page'].share({
      text: UTF8ToString(text),
      picturePath: UTF8ToString(picturePath),
      copiedNotice: UTF8ToString(copiedNotice),
      saveLabel: UTF8ToString(saveLabel),
    });
  },

  quorvane_capture: function (picturePath) {
    Module['page'].capture(UTF8ToString(picturePath));
  },

  quorvane_sound_send: function (commands, count, probe) {
    Module['page'].sendSound(HEAPF32.slice(commands >> 2, (commands >> 2) + 3 * count), probe !== 0);
  },

  quorvane_sync_files: function () {
    Module['page'].syncFiles();
  },

  // The canvas's size in pixels now, and pixels per CSS pixel.
  quorvane_screen_size: function (width, height, ratio) {
    var size = Module['page'].screenSize();
    HEAP32[width >> 2] = size.width;
    HEAP32[height >> 2] = size.height;
    HEAPF64[ratio >> 3] = size.ratio;
  },

  quorvane_shown: function () {
    Module['page'].shown();
  },

  quorvane_present: function (pixels, width, height) {
    Module['page'].present(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
  },
});
