// The sound's own thread: the mix (quorvane-sound.wasm) renders here, one
// render quantum at a time, so nothing is queued ahead of what the speaker
// plays. The page posts the module's bytes and the sound bank's (UTF-8) once, then the
// game's commands as it sends them: [kind, index, value] triples.
'use strict';

// The only imports the module has: it reads no environment and never exits.
var kSystem = {
  environ_sizes_get: function (count, size) { return 0; },
  environ_get: function () { return 0; },
  proc_exit: function (code) { throw new Error('the mix stopped (' + code + ')'); },
};

// The UTF-8 text at a place in the module's memory (a worklet has no TextDecoder).
function textAt(exports, at) {
  var memory = new Uint8Array(exports.memory.buffer);
  var text = '';
  for (var end = at; memory[end]; ++end) text += '%' + (memory[end] < 16 ? '0' : '') + memory[end].toString(16);
  try {
    return decodeURIComponent(text);
  } catch (error) {
    return 'an unreadable message';
  }
}

class QuorvaneSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.mix = null;
    this.waiting = [];   // commands that came before the module was ready
    this.probes = 0;     // commands to time: report when they are first heard
    this.peak = 0;       // the loudest sample since the page's meter was last told
    this.quanta = 0;
    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(message) {
    if (message.module) {
      this.start(message.module, message.bank);
      return;
    }
    if (message.commands) {
      if (this.mix) this.apply(message.commands);
      else this.waiting.push(message.commands);
    }
    if (message.probe) this.probes += 1;
  }

  start(bytes, bank) {
    var self = this;
    WebAssembly.instantiate(bytes, {wasi_snapshot_preview1: kSystem}).then(function (made) {
      var exports = made.instance.exports;
      exports._initialize();
      var at = exports.quorvane_sound_text(bank.length);
      new Uint8Array(exports.memory.buffer, at, bank.length).set(bank);
      if (exports.quorvane_sound_start(at, bank.length, sampleRate) !== 1) {
        throw new Error(textAt(exports, exports.quorvane_sound_error()));
      }
      self.mix = exports;
      // The module's memory does not grow, so one view serves every quantum.
      self.samples = new Float32Array(exports.memory.buffer);
      self.waiting.forEach(function (commands) { self.apply(commands); });
      self.waiting = [];
      self.port.postMessage({ready: true, rate: sampleRate});
    }).catch(function (error) {
      self.port.postMessage({failed: String(error && error.message || error)});
    });
  }

  apply(commands) {
    for (var i = 0; i + 2 < commands.length; i += 3) {
      this.mix.quorvane_sound_command(commands[i], commands[i + 1], commands[i + 2]);
    }
  }

  process(inputs, outputs) {
    var output = outputs[0];
    if (!this.mix || !output || output.length === 0) return true;
    var frames = output[0].length;
    var at = this.mix.quorvane_sound_render(frames) >> 2;
    var samples = this.samples;
    var left = output[0];
    var right = output.length > 1 ? output[1] : null;
    // Copied sample by sample: nothing is allocated on the audio thread.
    var peak = 0;
    for (var n = 0; n < frames; ++n) {
      var l = samples[at + n];
      var r = samples[at + frames + n];
      left[n] = l;
      if (right) right[n] = r;
      peak = Math.max(peak, Math.abs(l), Math.abs(r));
    }
    if (this.probes > 0 && peak > 1e-4) {
      this.probes = 0;
      this.port.postMessage({heard: true});
    }
    // The page's meter, a few times a second.
    this.peak = Math.max(this.peak, peak);
    this.quanta += 1;
    if (this.quanta * frames >= sampleRate / 8) {
      this.port.postMessage({peak: this.peak});
      this.peak = 0;
      this.quanta = 0;
    }
    return true;
  }
}

registerProcessor('quorvane-sound', QuorvaneSound);
