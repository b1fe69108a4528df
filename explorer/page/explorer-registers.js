// The registers: each register's word and field table, the changes panel,
// the baseline line, undo and redo, and the edits handed to the module.

// ---- registers ----

function optionsOf(field) {
  const count = 1 << field.width;
  const texts = [];
  if (kindIs(field, 'gate')) return GATE_STATES.slice();
  for (let value = 0; value < count; ++value) texts.push(fieldValueText(field, value));
  return texts;
}

// Each register is a closed <details> with its value in the summary; its
// word box and field table are built when it is first opened.
function buildRegisters() {
  const container = byId('registers');
  structure.fields.forEach((field, index) => {
    if (field.clock !== null) fieldOfClock.set(field.clock, index);
  });
  structure.registers.forEach((register, row) => {
    const details = make('details', 'register');
    details.id = 'register-' + register.name;
    const summary = make('summary');
    const value = make('span', 'hex');
    const block = register.block === 'analog' ? 'ANALOG' : 'CCM';
    summary.append(register.name.padEnd(15, '\u00a0') + ' ', value,
      make('span', 'pid', ' ' + block + '+0x' + register.offset.toString(16).toUpperCase().padStart(3, '0')));
    details.append(summary);
    details.addEventListener('toggle', () => {
      if (details.open) buildRegisterBody(row);
    });
    registerEls[row] = { details, value, built: false, word: null };
    registerShown[row] = {};
    container.append(details);
  });
}

function buildRegisterBody(row) {
  const register = structure.registers[row];
  const entry = registerEls[row];
  if (entry.built) return;
  entry.built = true;
  const wordLine = make('div', 'word');
  const wordLabel = make('label', '', 'Word ');
  const word = make('input');
  word.type = 'text';
  word.spellcheck = false;
  word.autocomplete = 'off';
  word.pattern = '(0[xX])?[0-9a-fA-F]{1,8}';
  word.setAttribute('aria-label', register.name + ' register value in hex');
  word.addEventListener('change', () => setWord(row, word));
  word.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') setWord(row, word);
    if (event.key === 'Escape') returnToTree();
  });
  wordLabel.append(word);
  wordLine.append(wordLabel);
  entry.word = word;
  const value = state.values[row];
  word.value = value === null ? '' : hex32(value);
  word.placeholder = value === null ? 'unknown' : '';

  const table = make('table', 'fields');
  const body = make('tbody');
  table.append(body);
  structure.fields.forEach((field, index) => {
    if (field.register === row) body.append(buildFieldRow(field, index));
  });
  entry.details.append(wordLine, table);
  renderFields(row);
}

function buildFieldRow(field, index) {
  const register = structure.registers[field.register];
  const tr = make('tr');
  const bits = make('td', 'bits', bitsText(field));
  const nameCell = make('td', 'name');
  if (field.clock !== null) {
    const link = make('button', 'clock-link', label(field.clock));
    link.type = 'button';
    link.title = structure.kinds[field.kind] + ' ' + label(field.clock) + ': show it in the tree';
    link.addEventListener('click', () => selectClock(field.clock, false));
    nameCell.append(link);
  } else {
    nameCell.textContent = field.name;
  }
  const controlCell = make('td', 'control');
  const control = isList(field) ? listControl(field, index) : numberControl(field, index);
  control.setAttribute('aria-label', fieldName(field) + ', ' +
    (field.clock === null ? 'field' : structure.kinds[field.kind] + ' field') + ' ' + register.name +
    bitsText(field));
  control.dataset.register = register.name;
  control.dataset.field = fieldName(field);
  if (field.clock !== null) control.dataset.clock = label(field.clock);
  control.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      returnToTree(field.clock === null ? undefined : field.clock);
    }
  });
  controlCell.append(control);
  const rate = make('td', 'rate');
  tr.append(bits, nameCell, rate, controlCell);
  if (field.clock !== null && field.clock === selectedId) tr.classList.add('selected');
  fieldEls[index] = { row: tr, control, rate };
  fieldShown[index] = {};
  return tr;
}

function listControl(field, index) {
  const control = make('select');
  optionsOf(field).forEach((text, value) => {
    const option = make('option', '', text);
    option.value = String(value);
    control.append(option);
  });
  control.addEventListener('change', () => setField(index, Number(control.value)));
  return control;
}

function numberControl(field, index) {
  const control = make('input', 'number');
  control.type = 'text';
  control.inputMode = 'numeric';
  control.spellcheck = false;
  control.autocomplete = 'off';
  // Enter commits the value (Firefox fires no change event on Enter
  // outside a form), as does leaving the field.
  const commit = () => {
    const text = control.value.trim();
    const value = /^0[xX][0-9a-fA-F]+$/.test(text) ? parseInt(text.slice(2), 16) : /^[0-9]+$/.test(text) ?
      Number(text) : NaN;
    const limit = 2 ** field.width;
    if (!(value < limit)) {
      control.setCustomValidity('a value from 0 to ' + (limit - 1) + ', decimal or 0x hex');
      control.reportValidity();
      return;
    }
    control.setCustomValidity('');
    if (value !== state.fieldValues[index]) setField(index, value);
  };
  control.addEventListener('change', commit);
  control.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') commit();
  });
  return control;
}

function returnToTree(id) {
  const target = id === undefined ? selectedId : id;
  if (target === null || target === undefined) {
    rowEls[activeId].focus();
    return;
  }
  selectClock(target, false);
  setActive(target, true);
}

function renderRegisters() {
  const changedRegisters = new Set();
  state.values.forEach((value, row) => {
    const shown = registerShown[row];
    const entry = registerEls[row];
    if (shown.value === value && shown.source === state.sourceValues[row]) return;
    const fresh = shown.value !== value;
    shown.value = value;
    shown.source = state.sourceValues[row];
    changedRegisters.add(row);
    setText(entry.value, value === null ? 'unknown' : hex32(value));
    entry.details.classList.toggle('changed', value !== state.sourceValues[row]);
    // Only a register whose value changed gets here, so a box the user is
    // typing in keeps the text; one with the focus follows a new file too.
    if (entry.word !== null && fresh) {
      entry.word.value = value === null ? '' : hex32(value);
      entry.word.placeholder = value === null ? 'unknown' : '';
      entry.word.setCustomValidity('');
    }
  });
  registerEls.forEach((entry, row) => {
    if (entry.built) renderFields(row);
  });
}

// The values, rates and changed marks of an opened register's fields.
function renderFields(row) {
  const changedField = new Set();
  for (const change of state.changes) for (const field of change.fields) changedField.add(field[0]);
  structure.fields.forEach((field, index) => {
    if (field.register !== row) return;
    const element = fieldEls[index];
    const shown = fieldShown[index];
    const value = state.fieldValues[index];
    if (shown.value !== value) {
      shown.value = value;
      element.control.value = value === null ? '' : String(value);
    }
    const changed = changedField.has(index);
    if (shown.changed !== changed) {
      shown.changed = changed;
      element.row.classList.toggle('changed', changed);
    }
    const rate = field.clock === null ? '' : rateText(state.rows[field.clock].rate);
    if (shown.rate !== rate) {
      shown.rate = rate;
      setText(element.rate, rate);
    }
  });
}

function renderChanges() {
  const count = state.changes.length;
  setText(byId('edit-count'), count === 0 ? '' : '· ' + counted(count, 'register', 'registers') + ' edited');
  const broken = brokenLimits();
  renderLimitCount(broken);
  // A DCD of no write changes nothing: there is nothing to export.
  for (const button of [byId('export-dcd'), byId('export-into-dcd')]) {
    if (button.disabled !== (count === 0)) button.disabled = count === 0;
    setTitle(button, count === 0 ? 'No register differs from the source: a DCD would have no write' : '');
  }
  const entries = [];
  if (broken.length !== 0) {
    const key = 'limits:' + units + broken.map((f) => f.message).join('\n');
    entries.push([key, () => {
      const problems = make('ul', 'limit-list');
      for (const f of broken) problems.append(make('li', '', readableRates(f.message)));
      return problems;
    }]);
  }
  if (count === 0) {
    entries.push(['none', () => make('p', 'none', 'No register differs from the source.')]);
    syncChildren(byId('changes'), entries);
    return;
  }
  entries.push(['registers', () => make('ul', 'register-list')]);
  if (state.moved.length !== 0) {
    entries.push(['moved', () => {
      const moved = make('details', 'moved-list');
      moved.append(make('summary'), make('ul'));
      return moved;
    }]);
  }
  syncChildren(byId('changes'), entries);
  const container = byId('changes');

  syncChildren(container.querySelector('.register-list'), state.changes.map((change) => {
    const register = structure.registers[change.register];
    const lines = change.fields.map(([index, before, after]) => {
      const field = structure.fields[index];
      return fieldName(field) + ' ' + bitsText(field) + ': ' + fieldValueText(field, before) + ' → ' +
        fieldValueText(field, after);
    });
    if (change.otherBits !== 0) lines.push('bits of no clock field: mask ' + hex32(change.otherBits));
    const before = change.before === null ? 'unknown' : hex32(change.before);
    const key = register.name + ' ' + before + ' ' + hex32(change.after) + '\n' + lines.join('\n');
    return [key, () => {
      const item = make('li');
      item.append(make('span', 'reg', register.name), ' ', make('code', '', before), ' → ',
        make('code', '', hex32(change.after)));
      const fields = make('ul');
      for (const line of lines) fields.append(make('li', '', line));
      item.append(fields);
      return item;
    }];
  }));

  if (state.moved.length !== 0) {
    const moved = container.querySelector('.moved-list');
    setText(moved.querySelector('summary'), counted(state.moved.length, 'clock moves', 'clocks move') +
      ' (rate, parent or gate)');
    syncChildren(moved.querySelector('ul'), state.moved.map(([id, rate, parent, gate]) => {
      const row = state.rows[id];
      const parts = [];
      if (rate !== row.rate) parts.push(rateText(rate) + ' → ' + rateText(row.rate));
      if (parent !== row.parent) {
        parts.push('parent ' + (parent === null ? '–' : label(parent)) + ' → ' +
          (row.parent === null ? '–' : label(row.parent)));
      }
      if (row.gate !== null && gate !== row.gate) parts.push('gate ' + gate + ' → ' + row.gate);
      const text = row.label + ' (' + id + '): ' + parts.join(', ');
      return [text, () => make('li', '', text)];
    }));
  }
}

function renderBaseline() {
  const has = state.baseline !== null;
  const tree = byId('tree');
  if (tree.classList.contains('with-baseline') !== has) tree.classList.toggle('with-baseline', has);
  byId('baseline-line').hidden = !has;
  byId('close-baseline').hidden = !has;
  byId('changed-only').parentElement.hidden = !has;
  if (!has) return;
  setText(byId('baseline-name'), state.baseline.name);
  setText(byId('baseline-count'), counted(state.baseline.diff.length, 'clock differs', 'clocks differ'));
}

// The limit count: a button that shows only the clocks outside their
// limits (pressed), or all of them again.
function renderLimitCount(broken) {
  const button = byId('limit-count');
  if (broken.length === 0 && limitsOnly) setLimitsOnly(false);
  if (button.hidden !== (broken.length === 0)) button.hidden = broken.length === 0;
  setText(button, broken.length === 0 ? '' : counted(broken.length, 'limit', 'limits') + ' broken');
}

function setLimitsOnly(on) {
  limitsOnly = on;
  byId('limit-count').setAttribute('aria-pressed', String(on));
}

// Each button says what it undoes or redoes: "Undo: open ccm-sample.bin".
function renderUndo() {
  const buttons = [[byId('undo-button'), state.undo, 'Undo', state.undoText, 'Ctrl+Z'],
    [byId('redo-button'), state.redo, 'Redo', state.redoText, 'Ctrl+Shift+Z']];
  for (const [button, can, verb, what, keys] of buttons) {
    if (button.disabled === can) button.disabled = !can;
    setText(button, can && what ? verb + ': ' + what : verb);
    setTitle(button, (can && what ? verb + ' ' + what : verb) + ' (' + keys + ')');
  }
}

// The rate notes and the edits' notes: a note shows in the banner when an
// edit brings it, and the next edit clears it (clearBanners).
let notesKey = '';

function renderRateNotes() {
  const notes = [...(state.rateNotes || []), ...(state.editNotes || [])].map((note) => 'note: ' + note);
  const key = notes.join('\n');
  if (key === notesKey) return;
  const old = new Set(notesKey.split('\n'));
  notesKey = key;
  showBanner('rate-notes', notes.filter((note) => !old.has(note)));
}

// ---- edits ----

function refresh() {
  state = JSON.parse(api.state());
  // An undo step may switch the wiring: the tree and the fields are built again.
  if (state.wiring !== undefined && state.wiring !== structure.wiring) {
    rebuildAll();
    return;
  }
  const key = state.rows.map((row) => row.parent).join(',');
  const reshaped = key !== parentsKey;
  if (reshaped) {
    parentsKey = key;
    computeShape();
  }
  renderRows();
  renderRegisters();
  renderChanges();
  renderBaseline();
  renderUndo();
  setText(byId('source-name'), state.source);
  renderRateNotes();
  // A search by rate and the filters follow the new rates.
  const before = found === null ? '' : found.clocks.join(',');
  if (found !== null && (found.byRate || reshaped)) runSearch();
  if (reshaped || (found !== null && found.clocks.join(',') !== before) || changedOnly || limitsOnly ||
    runningOnly) applyVisibility();
  if (selectedId !== null) renderClockPanel();
}

function setField(index, value) {
  const field = structure.fields[index];
  if (!api.setField(field.register, field.shift, value)) return;
  clearBanners();
  refresh();
}

function setWord(row, input) {
  const text = input.value.trim();
  if (!/^(0[xX])?[0-9a-fA-F]{1,8}$/.test(text)) {
    input.setCustomValidity('a 32-bit value in hex, e.g. 0x00018D40');
    input.reportValidity();
    return;
  }
  input.setCustomValidity('');
  const value = parseInt(text.replace(/^0[xX]/, ''), 16);
  if (value === state.values[row]) return;
  api.setRegister(row, value);
  clearBanners();
  refresh();
}

function undo() {
  if (!api.undo()) return;
  clearBanners();
  refresh();
}

function redo() {
  if (!api.redo()) return;
  clearBanners();
  refresh();
}
