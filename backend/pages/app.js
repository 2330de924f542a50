'use strict';
// Library page of the stand-in backend. It asks the native app for playback
// and settings through the "aureluneNative" script-message handler, and
// defines the functions the app calls back. Every call the app makes is kept
// in window.aureluneReceived ({name, args}) and shown in the native log.

var state = { route: 'films', library: null, status: null, progress: [], settings: null, livePreviewKey: '' };
var lastLiveBrowseId = '';
window.aureluneReceived = [];

const ROUTES = ['films', 'series', 'direct', 'replays', 'telechargements', 'demos', 'reglages'];
const STARTUP_CHOICES = [750, 1500, 2500, 5000, 10000, 15000, 30000];
const MAXIMUM_CHOICES = [15000, 30000, 50000, 60000, 90000, 120000];
const ADVANCE_LABELS = { never: 'Jamais', season: 'Dans la même saison', series: 'Toute la série' };
const liveFilters = { q: '', category: '' };

// Helpers ------------------------------------------------------------------

function element(tag, attributes, children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    if (name === 'text') node.textContent = value;
    else if (name === 'onclick') node.addEventListener('click', value);
    else node.setAttribute(name, value);
  }
  for (const child of children || []) node.appendChild(child);
  return node;
}

function button(label, action, className) {
  return element('button', { type: 'button', class: className || '', text: label, onclick: action });
}

function seconds(value) {
  const total = Math.max(0, Math.floor(value));
  const minutes = Math.floor(total / 60);
  return minutes + ' min ' + String(total % 60).padStart(2, '0');
}

function shown(value) {
  // The token is a credential: the visible log never shows it.
  return JSON.stringify(value, (key, v) => (key === 'token' && v ? '•••' : v));
}

function logLine(text) {
  const list = document.getElementById('native-lines');
  list.appendChild(element('li', { text: new Date().toLocaleTimeString('fr-FR') + '  ' + text }));
  while (list.children.length > 200) list.removeChild(list.firstChild);
  list.parentElement.scrollTop = list.parentElement.scrollHeight;
}

function noteReceived(name, args) {
  window.aureluneReceived.push({ name: name, args: args });
  logLine('← ' + name + '(' + args.map(shown).join(', ') + ')');
}

function bridge() {
  const handlers = window.webkit && window.webkit.messageHandlers;
  return handlers && handlers.aureluneNative ? handlers.aureluneNative : null;
}

function sendNative(body) {
  const handler = bridge();
  if (!handler) {
    document.getElementById('bridge-missing').hidden = false;
    logLine('× ' + shown(body) + ' (application native absente)');
    return false;
  }
  handler.postMessage(body);
  logLine('→ ' + shown(body));
  return true;
}

async function fetchJSON(path) {
  const response = await fetch(path, { cache: 'no-store' });
  if (!response.ok) throw new Error(path + ' : ' + response.status);
  return response.json();
}

function showError(text) {
  const banner = document.getElementById('error');
  banner.textContent = text;
  banner.hidden = !text;
}

// Catalogue and progress ---------------------------------------------------

async function loadStatus() {
  const profile = state.library ? state.library.profile.id : '';
  const [status, progress] = await Promise.all([
    fetchJSON('/api/status'),
    fetchJSON('/api/progress?profile=' + encodeURIComponent(profile)),
  ]);
  state.status = status;
  state.progress = Array.isArray(progress.items) ? progress.items : [];
  const first = Array.isArray(status.profiles) && status.profiles[0];
  document.getElementById('profile').textContent = first ? 'Profil : ' + first.name : '';
  return status;
}

function allItems() {
  const library = state.library;
  if (!library) return [];
  const episodes = library.series.flatMap((series) => series.episodes.map((e) => ({ ...e, series: series })));
  return [
    ...library.films.map((item) => ({ item: item, play: () => playFilm(item) })),
    ...episodes.map((item) => ({ item: item, play: () => playEpisode(item.series, item) })),
    ...library.replays.map((item) => ({ item: item, play: () => playReplay(item) })),
    ...library.downloads.map((item) => ({ item: item, play: () => playDownload(item) })),
  ];
}

function storedProgress(key) {
  return state.progress.find((entry) => entry.mediaId === key) || null;
}

function resumePosition(key) {
  const entry = storedProgress(key);
  if (!entry || entry.duration <= 0 || entry.position >= entry.duration - 5) return 0;
  return entry.position;
}

// Play messages ------------------------------------------------------------

function playMessage(item, kind, extra) {
  const library = state.library;
  const message = {
    key: item.key,
    title: item.title,
    profile: library.profile.id,
    token: library.token,
    start: resumePosition(item.key),
    duration: item.duration || 0,
    progressKey: item.key,
    kind: kind,
    removalStamp: item.removalStamp || '',
    providerId: library.providerId,
    accountScope: library.accountScope,
  };
  return Object.assign(message, extra || {});
}

function play(message) {
  // The app stops the live preview itself before it opens a player.
  state.livePreviewKey = '';
  sendNative(message);
}

function playFilm(film) { play(playMessage(film, 'film')); }
// The television application reads these keys; the app passes them on as they are.
function sendToTelevision(film) {
  sendNative({ action: 'sendTV', payload: { itemKey: film.key, title: film.title, startSeconds: resumePosition(film.key) } });
}
function playDownload(item) { play(playMessage(item, 'film')); }
function playReplay(replay) { play(playMessage(replay, 'replay')); }

function playEpisode(series, episode) {
  const episodes = series.episodes.map((e) => ({ key: e.key, title: e.title, season: e.season, artwork: e.artwork }));
  play(playMessage(episode, 'serie', { episodes: episodes }));
}

function playLive(channel) {
  play(playMessage(channel, 'live', {
    title: channel.title + ' · En direct',
    start: 0,
    duration: 0,
    liveContext: { q: liveFilters.q, category: liveFilters.category, sort: 'nom', favorites: '0' },
  }));
}

// Views --------------------------------------------------------------------

function poster(item) {
  return element('img', { src: item.artwork || '', alt: '' });
}

function tile(item, meta, actions, top) {
  const entry = storedProgress(item.key);
  const children = [top || poster(item)];
  if (entry && entry.duration > 0) {
    const bar = element('div', { class: 'progress' }, [element('span')]);
    bar.firstChild.style.width = Math.min(100, (100 * entry.position) / entry.duration) + '%';
    children.push(bar);
  }
  children.push(element('div', { class: 'body' }, [
    element('div', { class: 'title', text: item.title }),
    element('div', { class: 'meta', text: meta }),
    element('div', { class: 'actions' }, actions),
  ]));
  return element('article', { class: 'tile', 'data-key': item.key }, children);
}

function playLabel(key) {
  const start = resumePosition(key);
  return start > 0 ? 'Reprendre à ' + seconds(start) : 'Lire';
}

function viewFilms(view) {
  view.appendChild(element('h1', { text: 'Films' }));
  view.appendChild(element('div', { class: 'tiles' }, state.library.films.map((film) =>
    tile(film, film.year + ' · ' + seconds(film.duration), [
      button(playLabel(film.key), () => playFilm(film)),
      button('Regarder sur la TV', () => sendToTelevision(film), 'secondary tv'),
    ]))));
}

function viewSeries(view) {
  for (const series of state.library.series) {
    view.appendChild(element('h1', { text: series.title }));
    view.appendChild(element('p', { class: 'muted', text: series.description }));
    const list = element('ol', { class: 'episodes' });
    for (const episode of series.episodes) {
      list.appendChild(element('li', { 'data-key': episode.key }, [
        element('img', { src: episode.artwork, alt: '' }),
        element('div', { class: 'grow' }, [
          element('div', { class: 'season', text: 'Saison ' + episode.season + ' · Épisode ' + episode.episode }),
          element('div', { text: episode.title }),
        ]),
        button(playLabel(episode.key), () => playEpisode(series, episode)),
      ]));
    }
    view.appendChild(list);
  }
}

function viewLive(view) {
  view.appendChild(element('h1', { text: 'En direct' }));
  const search = element('input', { type: 'search', placeholder: 'Rechercher une chaîne', value: liveFilters.q });
  const category = element('select', {}, [
    element('option', { value: '', text: 'Toutes les catégories' }),
    element('option', { value: 'info', text: 'Information' }),
    element('option', { value: 'culture', text: 'Culture' }),
    element('option', { value: 'radio', text: 'Radio' }),
  ]);
  category.value = liveFilters.category;
  const tiles = element('div', { class: 'tiles' });
  const draw = () => {
    liveFilters.q = search.value;
    liveFilters.category = category.value;
    tiles.replaceChildren();
    const text = liveFilters.q.trim().toLocaleLowerCase('fr');
    for (const channel of state.library.live) {
      if (text && !channel.title.toLocaleLowerCase('fr').includes(text)) continue;
      if (liveFilters.category && channel.category !== liveFilters.category) continue;
      const area = element('img', { class: 'preview-area', src: channel.artwork, alt: '', 'data-preview': channel.key });
      tiles.appendChild(tile(channel, 'En direct', [
        button('Regarder', () => playLive(channel)),
        button('Aperçu', () => startLivePreview(channel.key), 'secondary'),
      ], area));
    }
  };
  search.addEventListener('input', draw);
  category.addEventListener('change', draw);
  view.appendChild(element('div', { class: 'filters' }, [search, category]));
  view.appendChild(tiles);
  draw();
}

function viewReplays(view) {
  view.appendChild(element('h1', { text: 'Replays' }));
  view.appendChild(element('div', { class: 'tiles' }, state.library.replays.map((replay) =>
    tile(replay, 'Replay · ' + seconds(replay.duration), [button(playLabel(replay.key), () => playReplay(replay))]))));
}

function viewDownloads(view) {
  view.appendChild(element('h1', { text: 'Téléchargements' }));
  view.appendChild(element('div', { class: 'tiles' }, state.library.downloads.map((item) =>
    tile(item, 'Téléchargé · ' + seconds(item.duration), [button(playLabel(item.key), () => playDownload(item)),
      button('Supprimer', (event) => deleteDownload(item, event.target.closest('article')), 'secondary')]))));
}

function viewDemos(view) {
  view.appendChild(element('h1', { text: 'Démos' }));
  view.appendChild(element('p', { class: 'muted', text: 'Flux de démonstration lus directement par le lecteur natif.' }));
  view.appendChild(element('div', { class: 'tiles' }, state.library.demos.map((demo) =>
    element('article', { class: 'tile' }, [element('div', { class: 'body' }, [
      element('div', { class: 'title', text: demo.title }),
      element('div', { class: 'actions' }, [button('Lancer', () => sendNative({ action: 'demoPlay', id: demo.id }))]),
    ])]))));
}

function settingsSelect(id, choices, label) {
  return element('select', { id: id }, choices.map((value) => element('option', { value: String(value), text: label(value) })));
}

function viewSettings(view) {
  view.appendChild(element('h1', { text: 'Réglages de lecture' }));
  const asSeconds = (ms) => (ms / 1000).toLocaleString('fr-FR') + ' s';
  const panel = element('div', { class: 'panel' }, [
    element('label', { for: 'startup', text: 'Réserve au démarrage' }),
    settingsSelect('startup', STARTUP_CHOICES, asSeconds),
    element('label', { for: 'maximum', text: 'Réserve maximale (flux adaptatifs)' }),
    settingsSelect('maximum', MAXIMUM_CHOICES, asSeconds),
    element('label', { for: 'advance', text: 'Épisode suivant automatique' }),
    settingsSelect('advance', Object.keys(ADVANCE_LABELS), (value) => ADVANCE_LABELS[value]),
    element('div', { class: 'buttons' }, [
      button('Enregistrer', saveSettings),
      button('Relire', () => sendNative({ action: 'getPlaybackSettings' }), 'secondary'),
    ]),
    element('div', { class: 'received', id: 'settings-received', text: 'En attente de l’application…' }),
    element('div', { class: 'received', id: 'updates-received', text: 'Mises à jour automatiques : inconnues' }),
    element('label', { class: 'check' }, [
      element('input', { type: 'checkbox', id: 'automatic-updates' }),
      document.createTextNode(' Installer les mises à jour automatiquement'),
    ]),
    element('div', { class: 'buttons' }, [
      button('Rechercher des mises à jour', () => sendNative({ action: 'checkUpdates' }), 'secondary'),
    ]),
    settingsDialogButtons(),
  ]);
  view.appendChild(panel);
  document.getElementById('automatic-updates').addEventListener('change', (event) =>
    sendNative({ action: 'setAutomaticUpdates', enabled: event.target.checked }));
  // Unsaved choices hold back update prompts until they are saved.
  for (const id of ['startup', 'maximum', 'advance']) {
    document.getElementById(id).addEventListener('change', () => setBusy(true));
  }
  sendNative({ action: 'getUpdateSettings' });
  // The app's defaults until its reply arrives.
  document.getElementById('startup').value = '1500';
  document.getElementById('maximum').value = '30000';
  document.getElementById('advance').value = 'series';
  showSettings();
}

function saveSettings() {
  const settings = {
    startupMs: Number(document.getElementById('startup').value),
    maximumMs: Number(document.getElementById('maximum').value),
    advance: document.getElementById('advance').value,
  };
  sendNative({ action: 'setPlaybackSettings', settings: settings });
  setBusy(false);
}

let pageBusy = null;
function setBusy(busy) {
  if (pageBusy === busy) return;
  pageBusy = busy;
  sendNative({ action: 'updateActivity', busy: busy });
}

function showSettings() {
  const settings = state.settings;
  const received = document.getElementById('settings-received');
  if (!received || !settings) return;
  received.textContent = 'Reçu de l’application : démarrage ' + settings.startupMs + ' ms · maximum '
    + settings.maximumMs + ' ms · enchaînement « ' + (ADVANCE_LABELS[settings.advance] || settings.advance) + ' »';
  for (const [id, value] of [['startup', settings.startupMs], ['maximum', settings.maximumMs], ['advance', settings.advance]]) {
    const select = document.getElementById(id);
    if (select && [...select.options].some((option) => option.value === String(value))) select.value = String(value);
  }
}

const VIEWS = {
  films: viewFilms, series: viewSeries, direct: viewLive, replays: viewReplays,
  telechargements: viewDownloads, demos: viewDemos, reglages: viewSettings,
};

function drawRoute() {
  const route = (location.hash || '#films').slice(1);
  const next = ROUTES.includes(route) ? route : 'films';
  if (state.route === 'direct' && next !== 'direct' && state.livePreviewKey) {
    state.livePreviewKey = '';
    sendNative({ action: 'stopLivePreview' });
  }
  state.route = next;
  for (const link of document.querySelectorAll('#routes a')) {
    link.classList.toggle('active', link.dataset.route === next);
  }
  const view = document.getElementById('view');
  view.replaceChildren();
  if (state.library) VIEWS[next](view);
  drawContinue();
}

function drawContinue() {
  const row = document.getElementById('continue');
  const tiles = document.getElementById('continue-tiles');
  tiles.replaceChildren();
  for (const { item, play: start } of allItems()) {
    if (resumePosition(item.key) <= 0) continue;
    tiles.appendChild(tile(item, 'Arrêté à ' + seconds(resumePosition(item.key)), [button('Reprendre', start)]));
  }
  const browsing = !['direct', 'demos', 'reglages'].includes(state.route);
  row.hidden = !browsing || tiles.children.length === 0;
}

// Live preview -------------------------------------------------------------

function startLivePreview(key) {
  lastLiveBrowseId = key;
  state.livePreviewKey = key;
  sendPreviewRect();
}

function sendPreviewRect() {
  const key = state.livePreviewKey;
  if (!key || state.route !== 'direct') return;
  const area = [...document.querySelectorAll('[data-preview]')].find((node) => node.dataset.preview === key);
  if (!area) return;
  const rect = area.getBoundingClientRect();
  const top = document.getElementById('top').getBoundingClientRect().height;
  const visible = rect.bottom > top && rect.top < window.innerHeight && document.visibilityState === 'visible';
  sendNative({ action: 'livePreview', key: key, x: rect.left, y: rect.top, width: rect.width,
    height: rect.height, top: top, visible: visible });
}

let previewFrame = 0;
function followPreview() {
  if (!state.livePreviewKey || previewFrame) return;
  previewFrame = requestAnimationFrame(() => {
    previewFrame = 0;
    sendPreviewRect();
  });
}

// Functions the native app calls -------------------------------------------

window.nativePlaybackSettings = function (settings) {
  noteReceived('nativePlaybackSettings', [settings]);
  state.settings = settings;
  showSettings();
};

window.nativeUpdateSettings = function (enabled) {
  noteReceived('nativeUpdateSettings', [enabled]);
  const received = document.getElementById('updates-received');
  if (received) received.textContent = 'Mises à jour automatiques : ' + (enabled ? 'activées' : 'désactivées');
  const box = document.getElementById('automatic-updates');
  if (box) box.checked = enabled === true;
};

// Dictation ----------------------------------------------------------------

const voice = { listening: false, preparing: false };

function toggleDictation() {
  sendNative({ action: voice.listening || voice.preparing ? 'voiceStop' : 'voiceStart' });
}

window.nativeVoiceUpdate = function (text, status, listening, preparing) {
  noteReceived('nativeVoiceUpdate', [text, status, listening, preparing]);
  voice.listening = listening === true;
  voice.preparing = preparing === true;
  // The recognised words are the user's: always text, never markup.
  document.getElementById('search').value = typeof text === 'string' ? text : '';
  document.getElementById('voice').textContent = typeof status === 'string' ? status : '';
  const microphone = document.getElementById('voice-button');
  microphone.textContent = voice.listening || voice.preparing ? 'Arrêter' : 'Dicter';
  microphone.classList.toggle('active', voice.listening || voice.preparing);
};

window.nativeSeriesPlaybackClosed = async function (context) {
  noteReceived('nativeSeriesPlaybackClosed', [context]);
  try {
    await loadStatus();
  } catch (error) {
    showError('La bibliothèque ne répond pas.');
  }
  drawRoute();
  const episode = [...document.querySelectorAll('.episodes li')].find((node) => node.dataset.key === (context && context.mediaId));
  if (episode) episode.scrollIntoView({ block: 'center' });
};

function getStatus() {
  noteReceived('getStatus', []);
  return loadStatus();
}

function renderContinue() {
  noteReceived('renderContinue', []);
  // The play buttons show the resume position too, so the whole view is redrawn.
  drawRoute();
}

function showLivePreview(id) {
  noteReceived('showLivePreview', [id]);
  startLivePreview(id);
}

// Start --------------------------------------------------------------------

function showAppInfo() {
  const info = window.aureluneAppInfo;
  const label = document.getElementById('app-info');
  if (info && typeof info === 'object') {
    label.textContent = info.name + ' – version ' + info.version + ' (build ' + info.build + ')';
  }
}

function showVisibility() {
  const visible = window.aureluneWindowVisible;
  noteReceived('aurelune-window-visibility', [visible]);
  document.getElementById('visibility').textContent = 'Fenêtre : ' + (visible ? 'visible' : 'masquée');
  followPreview();
}

async function start() {
  showAppInfo();
  window.addEventListener('aurelune-window-visibility', showVisibility);
  window.addEventListener('hashchange', drawRoute);
  window.addEventListener('scroll', followPreview, { passive: true });
  window.addEventListener('resize', followPreview);
  document.getElementById('about').addEventListener('click', () => sendNative({ action: 'showAbout' }));
  document.getElementById('voice-button').addEventListener('click', toggleDictation);
  if (!bridge()) document.getElementById('bridge-missing').hidden = false;
  try {
    state.library = await fetchJSON('/api/library');
    for (const id of ['native-log', 'visibility']) {
      document.getElementById(id).hidden = state.library.debugPanels !== true;
    }
    await loadStatus();
    showError('');
  } catch (error) {
    showError('La bibliothèque ne répond pas. Relancez Aurelune.');
  }
  drawRoute();
  if (bridge()) {
    sendNative({ action: 'getPlaybackSettings' });
    // Loaded and nothing under way: update prompts may come.
    setBusy(false);
  }
}

start();
