'use strict';
// The library page's own confirmations and prompts, answered by the app's
// native panels. Every answer is kept in window.aureluneDialogAnswers
// ({kind, answer}) and shown on the page, so tests see what the page got.

window.aureluneDialogAnswers = [];

function noteDialogAnswer(kind, answer) {
  window.aureluneDialogAnswers.push({ kind: kind, answer: answer });
  const line = document.getElementById('dialog-answer');
  if (line) line.textContent = 'Réponse : ' + JSON.stringify(answer);
}

// The playback defaults of the app, restored after the user agrees.
function restorePlaybackDefaults() {
  const agreed = window.confirm('Rétablir le préchargement et l’enchaînement par défaut ?');
  noteDialogAnswer('restore', agreed);
  if (!agreed) return;
  sendNative({ action: 'setPlaybackSettings', settings: { startupMs: 1500, maximumMs: 30000, advance: 'series' } });
}

function nameThisDevice() {
  const current = document.getElementById('device-name');
  const name = window.prompt('Nom de cet appareil', current ? current.dataset.name || '' : '');
  noteDialogAnswer('device-name', name);
  if (name !== null && current) {
    current.dataset.name = name;
    current.textContent = 'Appareil : ' + name;
  }
}

function deleteDownload(item, tileNode) {
  const agreed = window.confirm('Supprimer « ' + item.title + ' » de vos téléchargements ?');
  noteDialogAnswer('delete', agreed);
  if (agreed && tileNode) tileNode.remove();
}

function settingsDialogButtons() {
  return element('div', { class: 'buttons' }, [
    button('Rétablir le préchargement…', restorePlaybackDefaults, 'secondary'),
    button('Nommer cet appareil…', nameThisDevice, 'secondary'),
    element('span', { id: 'device-name', class: 'received', text: 'Appareil : sans nom' }),
    element('span', { id: 'dialog-answer', class: 'received' }),
  ]);
}
