#include "platform/backend/web/WebAudio.h"

#include "platform/audio/Clips.h"

#include <emscripten.h>

#include <algorithm>

// clang-format off
EM_JS(int, sb_audio_open, (), {
    var Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return 0;
    // played: how many times each clip was heard (or is about to be), for the page's tests and a
    // player's bug report. waiting: sounds asked for during the touch that will let sound start.
    var a = Module.sbAudio = {ctx: null, samples: {}, buffers: {}, voices: {}, played: {}, waiting: []};
    // A touch begins: the context is made (suspended until the browser lets it run), so that the
    // sounds of this first touch (the first cut's tear) wait in it instead of being lost.
    a.prepare = function() {
        try {
            if (!a.ctx) a.ctx = new Ctx();
        } catch (e) {}
    };
    // A touch ends (the gesture browsers start sound at): the context runs, and what waited plays,
    // but a short sound asked for more than a second ago has passed its moment.
    a.unlock = function() {
        a.prepare();
        if (!a.ctx || a.ctx.state === "running") return;
        var now = performance.now();
        a.waiting.forEach(function(w) {
            if (!w.loop && now - w.at > 1000) { try { w.node.stop(); } catch (e) {} }
            else a.played[w.name] = (a.played[w.name] || 0) + 1;
        });
        a.waiting = [];
        try { a.ctx.resume(); } catch (e) {}
    };
    a.starts = ["touchstart", "pointerdown", "mousedown", "keydown"];
    a.ends = ["touchend", "mousedown", "keydown", "pointerup", "click"];
    a.starts.forEach(function(t) { addEventListener(t, a.prepare, true); });
    a.ends.forEach(function(t) { addEventListener(t, a.unlock, true); });
    return 1;
});

EM_JS(void, sb_audio_close, (), {
    var a = Module.sbAudio;
    if (!a) return;
    a.starts.forEach(function(t) { removeEventListener(t, a.prepare, true); });
    a.ends.forEach(function(t) { removeEventListener(t, a.unlock, true); });
    if (a.ctx) a.ctx.close();
    Module.sbAudio = null;
});

// slice copies the samples out of the C++ heap, so the caller may free them on return. HEAPF32 is
// indexed in floats, hence the shift: byte address 4096 is index 1024.
EM_JS(void, sb_audio_clip, (const char* name, const float* samples, int count, int rate), {
    var a = Module.sbAudio;
    a.samples[UTF8ToString(name)] = {data: HEAPF32.slice(samples >> 2, (samples >> 2) + count), rate: rate};
});

EM_JS(void, sb_audio_play, (double source, const char* name, double pitch, double volume, int loop), {
    var a = Module.sbAudio;
    if (!a || !a.ctx || a.ctx.state === "closed") return;
    var n = UTF8ToString(name);
    var buffer = a.buffers[n];
    if (!buffer) {
        var s = a.samples[n];
        buffer = a.ctx.createBuffer(1, s.data.length, s.rate);
        buffer.copyToChannel(s.data, 0);
        a.buffers[n] = buffer;
    }
    // A source plays one sound at a time.
    if (source !== 0 && a.voices[source]) { try { a.voices[source].stop(); } catch (e) {} }
    var node = a.ctx.createBufferSource();
    node.buffer = buffer;
    node.playbackRate.value = pitch;
    node.loop = loop !== 0;
    var gain = a.ctx.createGain();
    gain.gain.value = volume;
    node.connect(gain).connect(a.ctx.destination);
    node.onended = function() { if (a.voices[source] === node) delete a.voices[source]; };
    if (source !== 0) a.voices[source] = node;
    node.start();
    if (a.ctx.state === "running") {
        a.played[n] = (a.played[n] || 0) + 1;
    } else {
        a.waiting.push({node: node, name: n, loop: loop !== 0, at: performance.now()});
        // Only the sounds of one touch wait; a context the browser never lets run holds no more.
        while (a.waiting.length > 16) { try { a.waiting.shift().node.stop(); } catch (e) {} }
    }
});

EM_JS(void, sb_audio_stop, (double source), {
    var a = Module.sbAudio;
    if (!a || !a.voices[source]) return;
    try { a.voices[source].stop(); } catch (e) {}
    delete a.voices[source];
});

EM_JS(int, sb_audio_playing, (double source), {
    var a = Module.sbAudio;
    return a && a.voices[source] ? 1 : 0;
});
// clang-format on

namespace sb {

std::unique_ptr<WebAudio> WebAudio::open(std::string& error) {
    if (!sb_audio_open()) {
        error = "this browser has no Web Audio";
        return nullptr;
    }
    return std::unique_ptr<WebAudio>(new WebAudio());
}

WebAudio::~WebAudio() {
    sb_audio_close();
}

// Every clip the game asks for is made the first time it is asked for (the same samples as on
// the desktop, whatever its name), and handed to the page once.
void WebAudio::play(const AudioPlay& request) {
    if (known_.insert(request.clip).second) {
        const std::vector<float> samples = makeClip(request.clip);
        sb_audio_clip(request.clip.c_str(), samples.data(), static_cast<int>(samples.size()), kClipRate);
    }
    sb_audio_play(static_cast<double>(request.source), request.clip.c_str(),
                  std::clamp(static_cast<double>(request.pitch), 0.1, 4.0),
                  std::clamp(static_cast<double>(request.volume), 0.0, 1.0), request.loop ? 1 : 0);
}

void WebAudio::stop(std::uint64_t source) {
    sb_audio_stop(static_cast<double>(source));
}

bool WebAudio::isPlaying(std::uint64_t source) const {
    return sb_audio_playing(static_cast<double>(source)) != 0;
}

} // namespace sb
