'use strict';
// Pairing with the host: the browser's device id, and the proof of the host's pairing
// code. The page runs over plain http://, where browsers keep crypto.subtle from it, so
// HMAC-SHA256 is computed here.

const SHA256_K = new Uint32Array([
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
  0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
  0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
  0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
  0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
  0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
  0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
  0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
]);

function sha256(bytes) {
  const length = bytes.length;
  const padded = new Uint8Array(((length + 9 + 63) >> 6) << 6);
  padded.set(bytes);
  padded[length] = 0x80;
  const view = new DataView(padded.buffer);
  view.setUint32(padded.length - 8, Math.floor(length / 0x20000000));
  view.setUint32(padded.length - 4, (length << 3) >>> 0);
  const hash = new Uint32Array([0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f,
                                0x9b05688c, 0x1f83d9ab, 0x5be0cd19]);
  const w = new Uint32Array(64);
  const rotate = (x, n) => (x >>> n) | (x << (32 - n));
  for (let block = 0; block < padded.length; block += 64) {
    for (let i = 0; i < 16; i++) w[i] = view.getUint32(block + 4 * i);
    for (let i = 16; i < 64; i++) {
      const s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >>> 3);
      const s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >>> 10);
      w[i] = (w[i - 16] + s0 + w[i - 7] + s1) >>> 0;
    }
    let [a, b, c, d, e, f, g, h] = hash;
    for (let i = 0; i < 64; i++) {
      const t1 = (h + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) +
                  SHA256_K[i] + w[i]) >>> 0;
      const t2 = ((rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) >>> 0;
      h = g; g = f; f = e; e = (d + t1) >>> 0; d = c; c = b; b = a; a = (t1 + t2) >>> 0;
    }
    hash[0] += a; hash[1] += b; hash[2] += c; hash[3] += d;
    hash[4] += e; hash[5] += f; hash[6] += g; hash[7] += h;
  }
  const digest = new Uint8Array(32);
  const out = new DataView(digest.buffer);
  hash.forEach((word, i) => out.setUint32(4 * i, word));
  return digest;
}

function hmacSha256(key, message) {
  const block = new Uint8Array(64);
  block.set(key.length > 64 ? sha256(key) : key);
  const inner = new Uint8Array(64 + message.length);
  const outer = new Uint8Array(64 + 32);
  for (let i = 0; i < 64; i++) {
    inner[i] = block[i] ^ 0x36;
    outer[i] = block[i] ^ 0x5c;
  }
  inner.set(message, 64);
  outer.set(sha256(inner), 64);
  return sha256(outer);
}

// This browser's id on the host, made once and kept.
function deviceId() {
  let id = localStorage.getItem('orvane-device-id');
  if (!/^web-[0-9a-f]{32}$/.test(id || '')) {
    const random = crypto.getRandomValues(new Uint8Array(16));
    id = 'web-' + Array.from(random, (b) => b.toString(16).padStart(2, '0')).join('');
    localStorage.setItem('orvane-device-id', id);
  }
  return id;
}

// "sha-256 AB:CD:..." of an SDP, as the host reads it.
function dtlsFingerprint(sdp) {
  const match = /^a=fingerprint:(\S+) ([0-9A-Fa-f:]+)\r?$/m.exec(sdp);
  return match ? match[1].toLowerCase() + ' ' + match[2].toUpperCase() : '';
}

// The proof of `code`, bound to this connection's two DTLS certificates, so that it
// proves nothing in any other connection.
function pairingProof(code, id, offerSdp, answerSdp) {
  const encoder = new TextEncoder();
  const binding = 'browser ' + dtlsFingerprint(offerSdp) + '\nhost ' + dtlsFingerprint(answerSdp);
  return hmacSha256(encoder.encode(code), encoder.encode(id + binding));
}

// The hello the host reads first on the data channel.
function helloMessage(id, name, proof) {
  const encoder = new TextEncoder();
  const idBytes = encoder.encode(id);
  let nameBytes = encoder.encode(name);
  if (nameBytes.length > 64) nameBytes = encoder.encode(name.slice(0, 20));
  const proofBytes = proof || new Uint8Array(0);
  const message = new Uint8Array(4 + idBytes.length + nameBytes.length + proofBytes.length);
  let at = 0;
  message[at++] = 16;
  message[at++] = idBytes.length;
  message.set(idBytes, at);
  at += idBytes.length;
  message[at++] = nameBytes.length;
  message.set(nameBytes, at);
  at += nameBytes.length;
  message[at++] = proofBytes.length;
  message.set(proofBytes, at);
  return message;
}
