// Files in (open, drop) and out (the export dialog).

// ---- files ----

function readBytes(blob) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

// A file too large to be a register file is refused from its size: of
// it the page reads no more than tells whether it is a boot image.
function isTooLarge(file) {
  return file.size > structure.maxRegisterFileBytes;
}

// The bytes clocksummary reads of a register source: the boot area of a
// boot image, the whole of any other file.
async function sourceBytes(file) {
  const probe = structure.probeBytes;
  const bytes = await readBytes(file.size > probe ? file.slice(0, probe) : file);
  if (bytes.length < file.size && !isTooLarge(file) && !api.bootAreaIsEnough(bytes, file.size)) {
    return readBytes(file);
  }
  return bytes;
}

async function analogBytes(file) {
  return readBytes(isTooLarge(file) ? file.slice(0, 0) : file);
}

// `as`: 'source' (the registers to edit), 'analog' or 'baseline'.
async function openFile(file, as) {
  try {
    let answer;
    if (as === 'analog') answer = api.openAnalog(file.name, await analogBytes(file), file.size);
    else if (as === 'baseline') answer = api.openBaseline(file.name, await sourceBytes(file), file.size);
    else answer = api.open(file.name, await sourceBytes(file), file.size);
    showError(answer.error);
    showNotes(answer.notes);
    refresh();
  } catch (failure) {
    showError('clocksummary: ' + file.name + ': cannot read: ' + ((failure && failure.message) || failure));
  }
}

function download(name, text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  const link = make('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function exportStem() {
  const name = state.source;
  if (!name.includes('.') && name.includes(' ')) return 'clock';
  return name.replace(/\.[^.]*$/, '').replace(/[^A-Za-z0-9._-]+/g, '_') || 'clock';
}

// ---- export ----

// The preview of what an export writes, with copy and save.
// The text exported, as the module gave it: a textarea turns CRLF into LF,
// so Copy and Save take this, and a board's DCD text keeps its line ends.
let exportText = '';

function showExport(title, name, text) {
  const dialog = byId('export-dialog');
  setText(byId('export-title'), title);
  setText(byId('export-name'), name);
  exportText = text;
  byId('export-text').value = text;
  setText(byId('export-status'), '');
  dialog.dataset.name = name;
  if (!dialog.open) dialog.showModal();
  byId('export-text').focus();
}

function lineCount(text) {
  return text.split('\n').filter((line, i, all) => line !== '' || i < all.length - 1).length;
}

async function copyExport() {
  const text = exportText;
  const status = byId('export-status');
  const said = 'Copied ' + counted(lineCount(text), 'line', 'lines') + ' to the clipboard.';
  try {
    await navigator.clipboard.writeText(text);
    setText(status, said);
  } catch (refused) {
    // Pages opened from file:// may not reach the clipboard API: copy the
    // selected text instead.
    const box = byId('export-text');
    box.focus();
    box.select();
    setText(status, document.execCommand('copy') ? said :
      'The browser does not let the page copy: the text is selected, press Ctrl+C.');
  }
}

function saveExport() {
  const dialog = byId('export-dialog');
  const text = exportText;
  const bytes = new Blob([text]).size; // as the file holds it, UTF-8
  download(dialog.dataset.name, text);
  setText(byId('export-status'), 'Saved ' + dialog.dataset.name + ' (' + counted(bytes, 'byte', 'bytes') +
    ') to the browser\'s downloads.');
}

function wireExport() {
  // A plan that breaks a limit is exported only when the user says so.
  const planMayGo = () => {
    const broken = brokenLimits();
    return broken.length === 0 || window.confirm('These edits break ' + counted(broken.length, 'limit', 'limits') +
      ' of the chip:\n' + broken.map((f) => readableRates(f.message)).join('\n') + '\n\nExport them all the same?');
  };
  byId('export-settings').addEventListener('click', () => {
    if (planMayGo()) {
      showExport('Export settings text', exportStem() + '-edited-settings.txt', api.settingsText());
    }
  });
  const exportDcd = byId('export-dcd');
  exportDcd.hidden = api.dcdText === null;
  exportDcd.addEventListener('click', () => {
    if (planMayGo()) showExport('Export DCD text', exportStem() + '-edited-dcd.txt', api.dcdText());
  });
  wireExportIntoDcd(planMayGo);
  byId('export-copy').addEventListener('click', copyExport);
  byId('export-save').addEventListener('click', saveExport);
  byId('export-close').addEventListener('click', () => byId('export-dialog').close());
  keepFocusIn(byId('export-dialog'));
}

// "Export into a DCD text…": the user opens the board's DCD text, and the
// module merges the edits into it as clocksummary --format=dcd --update
// does. A binary DCD or a boot image is refused with its line.
function wireExportIntoDcd(planMayGo) {
  const button = byId('export-into-dcd');
  const input = byId('export-into-dcd-file');
  button.hidden = api.updateDcd === null;
  button.addEventListener('click', () => input.click());
  input.addEventListener('change', async () => {
    const file = input.files[0];
    input.value = '';
    if (file === undefined || !planMayGo()) return;
    try {
      // More than a DCD text holds is not read: the module names the form.
      const bytes = await readBytes(file.size > structure.maxRegisterFileBytes ?
        file.slice(0, structure.probeBytes) : file);
      const answer = api.updateDcd(file.name, bytes);
      if (answer.error !== undefined) {
        showError(answer.error);
        return;
      }
      showError('');
      const dot = file.name.lastIndexOf('.');
      const name = dot > 0 ? file.name.slice(0, dot) + '-updated' + file.name.slice(dot) : file.name + '-updated';
      showExport('Export into a DCD text', name.replace(/[^A-Za-z0-9._-]+/g, '_'), answer.text);
    } catch (failure) {
      showError('clocksummary: ' + file.name + ': cannot read: ' + ((failure && failure.message) || failure));
    }
  });
}

// Tab and Shift+Tab go round the dialog's controls: the focus stays in it
// until it is closed.
function keepFocusIn(dialog) {
  dialog.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab') return;
    const stops = [...dialog.querySelectorAll('textarea, button:not([disabled])')];
    const first = stops[0];
    const last = stops[stops.length - 1];
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  });
}
