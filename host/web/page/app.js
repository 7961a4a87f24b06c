'use strict';
// The browser display: receives the host's screen and sound over WebRTC and sends touch,
// pen, mouse and keys back over an ordered, reliable data channel. Works over plain
// http:// on the LAN, so nothing here needs a secure context.

const video = document.getElementById('screen');
const keyboard = document.getElementById('keyboard');
const notice = document.getElementById('notice');
const statsView = document.getElementById('stats');
const pairingForm = document.getElementById('pairing');
const pairingCode = document.getElementById('pairing-code');

// Input messages, little endian; the host reads the same layout (web/input_message.h).
const MESSAGE_TOUCH = 1;  // u8 type, u8 action, u16 0, u32 pointer id, f32 x, y, pressure
const MESSAGE_PEN = 2;    // u8 type, u8 action, u8 flags, u8 0, f32 x, y, pressure, tiltX, tiltY, twist
const MESSAGE_MOUSE = 3;  // u8 type, u8 buttons, u16 0, f32 x, y
const MESSAGE_KEY = 4;    // u8 type, u8 action, u8 length, KeyboardEvent.code in ASCII
const MESSAGE_TEXT = 5;   // u8 type, UTF-8 text
const TOUCH = {pointerdown: 0, pointermove: 1, pointerup: 2, pointercancel: 3};
const PEN_DOWN = 0, PEN_MOVE = 1, PEN_UP = 2, PEN_HOVER_ENTER = 3, PEN_HOVER_MOVE = 4,
      PEN_HOVER_EXIT = 5;
const PEN_BARREL = 1, PEN_ERASER = 2;
const KEY_DOWN = 0, KEY_UP = 1;

const VERDICT = 17;
const FRAME_TIMING = 18, CLOCK_PROBE = 19, CLOCK_ANSWER = 20;
const TRUSTED = 0, PAIRING_REQUIRED = 1, TRY_LATER = 2;

let peer = null;
let channel = null;
let trusted = false;
// A code handed over in the address (#pair=123456, as a QR code may carry it) is proved
// at once; the address then forgets it.
let offeredCode = (/^#pair=(\d{6})$/.exec(location.hash) || [])[1] || null;
if (offeredCode) history.replaceState(null, '', location.pathname);
let retryDelayMs = 1000;
let reconnectTimer = null;
const heldKeys = new Set();

function log(text) {
  console.info('[orvane] ' + text);
}

function show(text) {
  notice.textContent = text;
}

// --- Connection -------------------------------------------------------------------------

function gatheringComplete(connection) {
  if (connection.iceGatheringState === 'complete') return Promise.resolve();
  return new Promise((resolve) => {
    connection.addEventListener('icegatheringstatechange', () => {
      if (connection.iceGatheringState === 'complete') resolve();
    });
  });
}

async function connect() {
  reconnectTimer = null;
  show('Connecting\u2026');
  const connection = new RTCPeerConnection({iceServers: []});
  peer = connection;
  trusted = false;
  connection.addTransceiver('video', {direction: 'recvonly'});
  connection.addTransceiver('audio', {direction: 'recvonly'});
  const stream = new MediaStream();
  connection.ontrack = (event) => {
    // Shown as soon as decoded: no playout delay where the browser lets us ask.
    if ('playoutDelayHint' in event.receiver) event.receiver.playoutDelayHint = 0;
    if ('jitterBufferTarget' in event.receiver) event.receiver.jitterBufferTarget = 0;
    stream.addTrack(event.track);
    video.srcObject = stream;
  };
  connection.onconnectionstatechange = () => {
    const state = connection.connectionState;
    if (state === 'connected') {
      retryDelayMs = 1000;
      show('');
    } else if (state === 'failed' || state === 'closed' || state === 'disconnected') {
      reconnect(connection, 'The connection ended');
    }
  };
  const input = connection.createDataChannel('input', {ordered: true});
  input.binaryType = 'arraybuffer';
  input.onopen = () => {
    channel = input;
    sendHello(offeredCode);
    offeredCode = null;
  };
  input.onclose = () => {
    if (channel === input) channel = null;
    trusted = false;
  };
  input.onmessage = (event) => onHostMessage(new Uint8Array(event.data));

  try {
    await connection.setLocalDescription(await connection.createOffer());
    await gatheringComplete(connection);
    const response = await fetch('/offer', {
      method: 'POST',
      headers: {'Content-Type': 'application/sdp'},
      body: connection.localDescription.sdp,
    });
    if (!response.ok) throw new Error('the host answered ' + response.status);
    await connection.setRemoteDescription({type: 'answer', sdp: await response.text()});
  } catch (error) {
    reconnect(connection, 'Cannot reach the host (' + error.message + ')');
  }
}

// Tries again, sooner after a connection that worked, up to every 10 s after failures.
function reconnect(connection, why) {
  if (connection !== peer || reconnectTimer !== null) return;
  connection.close();
  channel = null;
  peer = null;
  show(why + '; trying again\u2026');
  log(why);
  reconnectTimer = setTimeout(connect, retryDelayMs);
  retryDelayMs = Math.min(retryDelayMs * 2, 10000);
}

// --- Pairing ----------------------------------------------------------------------------

let lastCode = null;

// Says who this browser is; with a code, proves it for this connection.
function sendHello(code) {
  if (!channel || channel.readyState !== 'open' || !peer) return;
  lastCode = code;
  const id = deviceId();
  const platform = (navigator.userAgentData && navigator.userAgentData.platform) ||
                   navigator.platform || 'unknown';
  const proof = code ? pairingProof(code, id, peer.localDescription.sdp,
                                    peer.remoteDescription.sdp) : null;
  channel.send(helloMessage(id, 'Browser on ' + platform, proof));
}

function onHostMessage(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes[0] === VERDICT && bytes.length === 2) {
    onVerdict(bytes[1]);
  } else if (bytes[0] === FRAME_TIMING && bytes.length === 16) {
    rememberCapture(view.getUint32(4, true), view.getFloat64(8, true));
  } else if (bytes[0] === CLOCK_ANSWER && bytes.length === 24) {
    onClockAnswer(view.getFloat64(8, true), view.getFloat64(16, true));
  }
}

function onVerdict(verdict) {
  if (verdict === TRUSTED) {
    trusted = true;
    pairingForm.hidden = true;
    log('trusted');
    probeClock();
  } else if (verdict === PAIRING_REQUIRED) {
    trusted = false;
    show('');
    pairingForm.hidden = false;
    pairingCode.value = '';
    pairingCode.focus();
    log('pairing required');
  } else if (verdict === TRY_LATER) {
    setTimeout(() => sendHello(lastCode), 2100);
  }
}

pairingForm.addEventListener('submit', (event) => {
  event.preventDefault();
  sendHello(pairingCode.value.trim());
});

// Leaving the page ends the connection at once, so that the host lets go of whatever this
// page held rather than wait to notice the silence.
window.addEventListener('pagehide', () => {
  if (channel) channel.close();
  if (peer) peer.close();
});

// --- Input ------------------------------------------------------------------------------

// Nothing goes to the host before it trusts this browser.
function send(buffer) {
  if (trusted && channel && channel.readyState === 'open') channel.send(buffer);
}

// A pointer's position as fractions of the picture, which the video letterboxes.
function streamPosition(event) {
  const width = video.videoWidth;
  const height = video.videoHeight;
  if (!width || !height) return null;
  const box = video.getBoundingClientRect();
  const scale = Math.min(box.width / width, box.height / height);
  const left = box.left + (box.width - width * scale) / 2;
  const top = box.top + (box.height - height * scale) / 2;
  const clamp = (value) => Math.min(1, Math.max(0, value));
  return [clamp((event.clientX - left) / (width * scale)),
          clamp((event.clientY - top) / (height * scale))];
}

function sendTouch(action, event, position) {
  const view = new DataView(new ArrayBuffer(20));
  view.setUint8(0, MESSAGE_TOUCH);
  view.setUint8(1, action);
  view.setUint32(4, event.pointerId >>> 0, true);
  view.setFloat32(8, position[0], true);
  view.setFloat32(12, position[1], true);
  view.setFloat32(16, action === TOUCH.pointerup ? 0 : (event.pressure || 0.5), true);
  send(view.buffer);
}

function penAction(event) {
  const touching = (event.buttons & 1) !== 0;
  switch (event.type) {
    case 'pointerdown': return PEN_DOWN;
    case 'pointerup': return PEN_UP;
    case 'pointercancel': return PEN_HOVER_EXIT;
    case 'pointerover': return PEN_HOVER_ENTER;
    case 'pointerout': return PEN_HOVER_EXIT;
    default: return touching ? PEN_MOVE : PEN_HOVER_MOVE;
  }
}

function sendPen(event, position) {
  const view = new DataView(new ArrayBuffer(28));
  let flags = 0;
  if (event.buttons & 2) flags |= PEN_BARREL;
  if (event.buttons & 32) flags |= PEN_ERASER;
  view.setUint8(0, MESSAGE_PEN);
  view.setUint8(1, penAction(event));
  view.setUint8(2, flags);
  view.setFloat32(4, position[0], true);
  view.setFloat32(8, position[1], true);
  view.setFloat32(12, event.pressure || 0, true);
  view.setFloat32(16, event.tiltX || 0, true);
  view.setFloat32(20, event.tiltY || 0, true);
  view.setFloat32(24, event.twist || 0, true);
  send(view.buffer);
}

function sendMouse(event, position) {
  const view = new DataView(new ArrayBuffer(12));
  view.setUint8(0, MESSAGE_MOUSE);
  view.setUint8(1, (event.buttons & 1) | (event.buttons & 2));
  view.setFloat32(4, position[0], true);
  view.setFloat32(8, position[1], true);
  send(view.buffer);
}

function onPointer(event) {
  event.preventDefault();
  startSoundAndFullscreen();
  const position = streamPosition(event);
  if (!position) return;
  if (event.pointerType === 'touch') {
    if (event.type in TOUCH) sendTouch(TOUCH[event.type], event, position);
  } else if (event.pointerType === 'pen') {
    sendPen(event, position);
  } else if (event.type !== 'pointerover' && event.type !== 'pointerout') {
    sendMouse(event, position);
  }
  if (event.type === 'pointerdown') video.setPointerCapture(event.pointerId);
}

for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel', 'pointerover',
                    'pointerout']) {
  video.addEventListener(type, onPointer);
}
for (const type of ['contextmenu', 'selectstart', 'dragstart', 'gesturestart']) {
  document.addEventListener(type, (event) => event.preventDefault());
}
document.addEventListener('touchmove', (event) => event.preventDefault(), {passive: false});

function sendKey(action, code) {
  const bytes = new TextEncoder().encode(code);
  if (bytes.length === 0 || bytes.length > 32) return;
  const message = new Uint8Array(3 + bytes.length);
  message.set([MESSAGE_KEY, action, bytes.length]);
  message.set(bytes, 3);
  send(message.buffer);
}

function sendText(text) {
  const bytes = new TextEncoder().encode(text);
  if (bytes.length === 0 || bytes.length > 256) return;
  const message = new Uint8Array(1 + bytes.length);
  message[0] = MESSAGE_TEXT;
  message.set(bytes, 1);
  send(message.buffer);
}

function pressKey(code) {
  sendKey(KEY_DOWN, code);
  sendKey(KEY_UP, code);
}

// Keys with a physical code go as keys; an on-screen keyboard's (code empty, or composing)
// arrive as text through the hidden field instead.
document.addEventListener('keydown', (event) => {
  if (event.target === pairingCode) return;
  if (!event.code || event.isComposing || event.key === 'Process' ||
      event.key === 'Unidentified') {
    return;
  }
  event.preventDefault();
  heldKeys.add(event.code);
  sendKey(KEY_DOWN, event.code);
});
document.addEventListener('keyup', (event) => {
  if (!heldKeys.delete(event.code)) return;
  event.preventDefault();
  sendKey(KEY_UP, event.code);
});
window.addEventListener('blur', () => {
  for (const code of heldKeys) sendKey(KEY_UP, code);
  heldKeys.clear();
});

keyboard.addEventListener('beforeinput', (event) => {
  event.preventDefault();
  switch (event.inputType) {
    case 'insertText':
    case 'insertReplacementText':
    case 'insertCompositionText':
      if (event.data) sendText(event.data);
      break;
    case 'insertLineBreak':
    case 'insertParagraph':
      pressKey('Enter');
      break;
    case 'deleteContentBackward':
      pressKey('Backspace');
      break;
    case 'deleteContentForward':
      pressKey('Delete');
      break;
  }
});
// Browsers that type without a cancelable beforeinput leave the text in the field.
keyboard.addEventListener('input', () => {
  if (keyboard.value) sendText(keyboard.value);
  keyboard.value = '';
});

// --- Sound, full screen, tools ------------------------------------------------------------

let soundStarted = false;

// Browsers start sound only from a user's gesture, so the first tap turns it on.
function startSoundAndFullscreen() {
  if (soundStarted) return;
  soundStarted = true;
  video.muted = false;
  video.play().catch(() => {});
  enterFullscreen();
}

function enterFullscreen() {
  const root = document.documentElement;
  const request = root.requestFullscreen || root.webkitRequestFullscreen;
  if (request && !document.fullscreenElement && !document.webkitFullscreenElement) {
    Promise.resolve(request.call(root, {navigationUI: 'hide'})).catch(() => {});
  }
}

document.getElementById('keyboard-button').addEventListener('click', () => keyboard.focus());
document.getElementById('fullscreen-button').addEventListener('click', enterFullscreen);
document.getElementById('stats-button').addEventListener('click', () => {
  statsView.hidden = !statsView.hidden;
});

// --- Statistics ---------------------------------------------------------------------------

// When each picture was captured, by its RTP timestamp, in the host's milliseconds; and
// the host's clock read on this page's, from the probe with the shortest round trip.
const captureByRtp = new Map();
let clockOffsetMs = null;
let bestRoundTripMs = Infinity;
let delaySamples = [];
let delayLogged = false;

function rememberCapture(rtpTimestamp, captureMs) {
  captureByRtp.set(rtpTimestamp, captureMs);
  if (captureByRtp.size > 512) captureByRtp.delete(captureByRtp.keys().next().value);
}

function probeClock() {
  if (!trusted || !channel || channel.readyState !== 'open') return;
  const view = new DataView(new ArrayBuffer(16));
  view.setUint8(0, CLOCK_PROBE);
  view.setFloat64(8, performance.now(), true);
  channel.send(view.buffer);
  setTimeout(probeClock, 2000);
}

function onClockAnswer(sentMs, hostMs) {
  const now = performance.now();
  const roundTrip = now - sentMs;
  // Older samples count for less as the clocks drift apart.
  bestRoundTripMs = Math.min(bestRoundTripMs + 0.5, roundTrip);
  if (roundTrip <= bestRoundTripMs) clockOffsetMs = hostMs - (sentMs + now) / 2;
}

function percentile(sorted, fraction) {
  return sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))];
}

let presentedFrames = 0;
let shownSize = '';
let lastSample = null;
let soundArrived = false;

function onPresented(now, metadata) {
  presentedFrames += 1;
  const captureMs = metadata && captureByRtp.get(metadata.rtpTimestamp);
  if (captureMs !== undefined && clockOffsetMs !== null) {
    if (delaySamples.length < 1000) {
      delaySamples.push(metadata.expectedDisplayTime + clockOffsetMs - captureMs);
    }
  }
  const size = video.videoWidth + 'x' + video.videoHeight;
  if (size !== shownSize) {
    shownSize = size;
    log('presenting ' + size);
  }
  video.requestVideoFrameCallback(onPresented);
}
if ('requestVideoFrameCallback' in HTMLVideoElement.prototype) {
  video.requestVideoFrameCallback(onPresented);
} else {
  video.addEventListener('resize', () => log('presenting ' + video.videoWidth + 'x' +
                                             video.videoHeight));
}

// p50 and p95 of the capture-to-present delays since the last call.
function delayText() {
  if (delaySamples.length === 0) return '-';
  const sorted = delaySamples.sort((a, b) => a - b);
  delaySamples = [];
  const text = 'p50 ' + percentile(sorted, 0.5).toFixed(1) + ' ms, p95 ' +
               percentile(sorted, 0.95).toFixed(1) + ' ms';
  if (!delayLogged) {
    delayLogged = true;
    log('capture to present ' + text);
  }
  return text;
}

async function sampleStatistics() {
  if (!peer) return;
  const report = await peer.getStats();
  let inbound = null;
  report.forEach((entry) => {
    if (entry.type !== 'inbound-rtp') return;
    if (entry.kind === 'video') inbound = entry;
    if (entry.kind === 'audio' && entry.packetsReceived > 0 && !soundArrived) {
      soundArrived = true;
      log('receiving sound');
    }
  });
  if (!inbound) return;
  const now = performance.now();
  const sample = {
    time: now,
    received: inbound.framesReceived || 0,
    decoded: inbound.framesDecoded || 0,
    bytes: inbound.bytesReceived || 0,
    lost: inbound.packetsLost || 0,
    packets: inbound.packetsReceived || 0,
    decodeSeconds: inbound.totalDecodeTime || 0,
    presented: presentedFrames,
  };
  if (lastSample) {
    const seconds = (now - lastSample.time) / 1000;
    const decoded = sample.decoded - lastSample.decoded;
    const lost = sample.lost - lastSample.lost;
    const packets = sample.packets - lastSample.packets + lost;
    statsView.textContent = [
      'size       ' + shownSize,
      'received   ' + ((sample.received - lastSample.received) / seconds).toFixed(1) + ' fps',
      'presented  ' + ((sample.presented - lastSample.presented) / seconds).toFixed(1) + ' fps',
      'bitrate    ' + ((sample.bytes - lastSample.bytes) * 8 / seconds / 1e6).toFixed(2) +
          ' Mbit/s',
      'loss       ' + (packets > 0 ? (100 * lost / packets).toFixed(2) : '0.00') + ' %',
      'decode     ' + (decoded > 0 ? (1000 * (sample.decodeSeconds - lastSample.decodeSeconds) /
                                      decoded).toFixed(2) : '-') + ' ms',
      'decoded    ' + sample.decoded + ' frames',
      'capture to present ' + delayText(),
    ].join('\n');
  }
  lastSample = sample;
}
setInterval(() => { sampleStatistics().catch(() => {}); }, 1000);

connect();
