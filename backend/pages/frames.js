'use strict';
// Frames test page: the top page and its inner frames each post to the native
// bridge on demand, so the app's tests can check which senders it accepts.
// The top page asks an inner frame to post through window.postMessage; the
// frame answers with {aureluneTest: 'posted'}, kept in window.aureluneFramePosts,
// so a test knows the message was really sent before it concludes anything.

window.aureluneFramePosts = [];
window.aureluneFramesLoaded = {};
// Answers of confirm and prompt raised in inner frames, as they reported them.
window.aureluneFrameAnswers = [];

// Raises confirm(text) or prompt(text, defaultText) here and gives its answer.
function askFromHere(kind, text, defaultText) {
  return kind === 'prompt' ? window.prompt(text, defaultText) : window.confirm(text);
}

// Asks an inner frame to raise a dialog; it reports {aureluneTest: 'answered'}.
function askFromFrame(id, kind, text, defaultText) {
  const frame = document.getElementById(id);
  if (!frame || !frame.contentWindow) return false;
  frame.contentWindow.postMessage({ aureluneTest: 'ask', kind: kind, text: text, defaultText: defaultText }, '*');
  return true;
}

function postFromHere(body) {
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.aureluneNative) return false;
  handlers.aureluneNative.postMessage(body);
  return true;
}

function postFromFrame(id, body) {
  const frame = document.getElementById(id);
  if (!frame || !frame.contentWindow) return false;
  frame.contentWindow.postMessage({ aureluneTest: 'post', body: body }, '*');
  return true;
}

document.getElementById('origin').textContent = location.origin;

window.addEventListener('message', (event) => {
  const data = event.data;
  if (!data || typeof data !== 'object') return;
  if (data.aureluneTest === 'post' && event.source === window.parent && window.parent !== window) {
    const sent = postFromHere(data.body);
    window.parent.postMessage({ aureluneTest: 'posted', sent: sent, origin: location.origin,
      frame: new URLSearchParams(location.search).get('name') || '' }, '*');
  } else if (data.aureluneTest === 'ask' && event.source === window.parent && window.parent !== window) {
    const answer = askFromHere(data.kind, data.text, data.defaultText);
    window.parent.postMessage({ aureluneTest: 'answered', kind: data.kind, answer: answer,
      frame: new URLSearchParams(location.search).get('name') || '' }, '*');
  } else if (data.aureluneTest === 'posted') {
    window.aureluneFramePosts.push(data);
  } else if (data.aureluneTest === 'answered') {
    window.aureluneFrameAnswers.push(data);
  }
});

(function setUpFrames() {
  for (const id of ['same', 'cross']) {
    const frame = document.getElementById(id);
    if (frame) frame.addEventListener('load', () => { window.aureluneFramesLoaded[id] = true; });
  }
  // The frame starts loading only now that its listener is there: given in
  // the markup, it could finish before this script runs and never be seen.
  const same = document.getElementById('same');
  if (same && same.dataset.src) same.src = same.dataset.src;
  const cross = document.getElementById('cross');
  const wanted = new URLSearchParams(location.search).get('cross');
  if (!cross || !wanted) return;
  let address = null;
  try {
    address = new URL(wanted);
  } catch (error) {
    return;
  }
  if (address.protocol !== 'http:' && address.protocol !== 'https:') return;
  cross.src = address.href;
  cross.hidden = false;
})();
