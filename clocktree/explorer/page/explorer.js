// The clock explorer page: the clock tree of a CCM register source, with the
// register fields to edit. Every rate, parent, gate state and register value
// comes from the WebAssembly module (the clock model and clocksummary's own
// code); this script shows what the module answers and hands it the edits.
'use strict';
(function () {
  const byId = (id) => document.getElementById(id);

  let api = null;
  let structure = null; // {registers, fields, nominal, kinds}
  let state = null; // {source, rows, values, sourceValues, fieldValues, changes, moved}
  let parentsKey = '';

  const rowEls = []; // the <tr> of each clock id
  const rowCells = []; // its cells that change
  let children = [];
  let order = []; // clock ids in tree order
  const collapsed = new Set();
  let activeId = 0; // the tree row that takes the focus (roving tabindex)
  let selectedId = null;
  let query = '';

  const fieldOfClock = new Map(); // clock id -> field index
  const fieldEls = []; // per field: {row, control, rate}
  const registerEls = []; // per register row: {details, value, word}
  let shownValues = null;
  let shownFieldValues = null;

  const GATE_STATES = ['0: off', '1: on in run mode', '2: reserved (on)', '3: on'];

  // ---- the module ----

  function structureHas(module, name) {
    return typeof module['_' + name] === 'function';
  }

  function bindModule(module) {
    const withBytes = (bytes, use) => {
      const pointer = module._malloc(Math.max(bytes.length, 1));
      module.HEAPU8.set(bytes, pointer);
      try {
        return use(pointer);
      } finally {
        module._free(pointer);
      }
    };
    const callWithBytes = (entry, name, bytes, more = []) => withBytes(bytes, (pointer) => JSON.parse(
      module.ccall(entry, 'string', ['string', 'number', 'number', ...more.map(() => 'number')],
        [name, pointer, bytes.length, ...more])));
    api = {
      structure: module.cwrap('explorer_structure', 'string', []),
      state: module.cwrap('explorer_state', 'string', []),
      setField: module.cwrap('explorer_set_field', 'number', ['number', 'number', 'number']),
      setRegister: module.cwrap('explorer_set_register', 'number', ['number', 'number']),
      revert: module.cwrap('explorer_revert', null, []),
      setWiring: structureHas(module, 'explorer_set_wiring') ?
        module.cwrap('explorer_set_wiring', 'number', ['string']) : null,
      settingsText: module.cwrap('explorer_settings_text', 'string', []),
      // {error, notes}: clocksummary's error line ('' when the file was
      // opened) and its notes on the file.
      open(name, bytes, fileSize) {
        return callWithBytes('explorer_open', name, bytes, [fileSize]);
      },
      openAnalog(name, bytes, fileSize) {
        return callWithBytes('explorer_open_analog', name, bytes, [fileSize]);
      },
      bootAreaIsEnough(bytes, fileSize) {
        return withBytes(bytes, (pointer) => module.ccall('explorer_boot_area_is_enough', 'number',
          ['number', 'number', 'number'], [pointer, bytes.length, fileSize]) === 1);
      },
      dcdText: structureHas(module, 'explorer_dcd_text') ? module.cwrap('explorer_dcd_text', 'string', []) : null,
    };
  }

  // ---- text ----

  function hex32(value) {
    return '0x' + (value >>> 0).toString(16).toUpperCase().padStart(8, '0');
  }

  // 792000000 -> "792 000 000" (thin spaces), for reading, not for arithmetic.
  function grouped(value) {
    return String(value).replace(/\B(?=(\d{3})+(?!\d))/g, '\u2009');
  }

  function label(id) {
    return state.rows[id].label;
  }

  // A field's name: its clock's label, or the hardware's field name for
  // the analog block's PLL and PFD fields.
  function fieldName(field) {
    return field.clock === null ? structure.registers[field.register].name + '.' + field.name : label(field.clock);
  }

  // Fields with a few values are lists; wide ones (a PLL's DIV_SELECT,
  // NUM, DENOM) are typed in, decimal or 0x hex.
  function isList(field) {
    return field.kind === 4 || field.kind === 5 || (field.clock !== null && field.width <= 6) || field.width <= 2;
  }

  function bitsText(field) {
    return field.width === 1 ? '[' + field.shift + ']' : '[' + (field.shift + field.width - 1) + ':' + field.shift + ']';
  }

  function fieldValueText(field, value) {
    if (value === null) return 'unknown';
    if (field.clock === null) return String(value);
    if (field.kind === 5) return GATE_STATES[value];
    if (field.kind === 2) return value + ' (÷' + (value + 1) + ')';
    // [value, clock id], or [value, null, name] for an input that is no clock.
    const input = field.inputs.find((pair) => pair[0] === value);
    return value + ': ' + (input ? (input[1] === null ? input[2] : label(input[1])) : 'nothing');
  }

  function gateText(gate) {
    return gate === null ? '' : gate + (gate === 0 ? ' off' : ' on');
  }

  function setText(element, text) {
    if (element.textContent !== text) element.textContent = text;
  }

  function make(tag, className, text) {
    const element = document.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined) element.textContent = text;
    return element;
  }

  // ---- errors ----

  function showError(line) {
    const error = byId('error');
    error.textContent = line;
    error.hidden = line === '';
  }

  // What clocksummary says on standard error besides errors: one line each.
  function showNotes(lines) {
    const notes = byId('notes');
    notes.textContent = lines.join('\n');
    notes.hidden = lines.length === 0;
  }

  // ---- the tree ----

  function buildRows() {
    const body = byId('tree-body');
    for (const row of state.rows) {
      const tr = make('div', 'row');
      tr.setAttribute('role', 'row');
      tr.tabIndex = -1;
      tr.dataset.id = row.id;
      const labelCell = make('div', 'c-label');
      labelCell.setAttribute('role', 'gridcell');
      const twisty = make('span', 'twisty');
      twisty.setAttribute('aria-hidden', 'true');
      const name = make('span', 'name', row.label);
      labelCell.append(twisty, name);
      const badge = make('span', 'nominal', 'nominal');
      badge.title = "the model's nominal rate: the registers it comes from are not all known";
      badge.hidden = true;
      labelCell.append(badge);
      const idCell = make('div', 'c-id', String(row.id));
      const kindCell = make('div', 'c-kind', structure.kinds[row.kind]);
      const rateCell = make('div', 'c-rate');
      const rate = make('span', 'value');
      rateCell.append(rate);
      const was = make('div', 'c-was');
      const parentCell = make('div', 'c-parent');
      const parentName = make('span', 'pname');
      const parentId = make('span', 'pid');
      parentCell.append(parentName, parentId);
      const gateCell = make('div', 'c-gate');
      for (const cell of [idCell, kindCell, rateCell, was, parentCell, gateCell]) cell.setAttribute('role', 'gridcell');
      tr.append(labelCell, idCell, kindCell, rateCell, was, parentCell, gateCell);
      tr.addEventListener('click', () => selectClock(row.id, false));
      tr.addEventListener('dblclick', () => selectClock(row.id, true));
      twisty.addEventListener('click', (event) => {
        event.stopPropagation();
        toggle(row.id);
      });
      rowEls[row.id] = tr;
      rowCells[row.id] = { labelCell, twisty, name, badge, rate, was, parentName, parentId, gateCell };
      body.append(tr);
    }
    rowEls[activeId].tabIndex = 0;
  }

  // Which clock feeds which, from the parents the module reports.
  function computeShape() {
    children = state.rows.map(() => []);
    const roots = [];
    for (const row of state.rows) (row.parent === null ? roots : children[row.parent]).push(row.id);
    order = [];
    const depth = [];
    const visit = (id, level) => {
      depth[id] = level;
      order.push(id);
      for (const child of children[id]) visit(child, level + 1);
    };
    for (const root of roots) visit(root, 0);
    const body = byId('tree-body');
    body.append(...order.map((id) => rowEls[id]));
    for (const id of order) {
      const tr = rowEls[id];
      tr.setAttribute('aria-level', String(depth[id] + 1));
      rowCells[id].labelCell.style.paddingLeft = 0.4 + depth[id] * 1.2 + 'em';
    }
    updateTwisties();
  }

  function updateTwisties() {
    for (const id of order) {
      const tr = rowEls[id];
      if (children[id].length === 0) {
        tr.removeAttribute('aria-expanded');
        setText(rowCells[id].twisty, '');
      } else {
        const open = query !== '' || !collapsed.has(id);
        tr.setAttribute('aria-expanded', String(open));
        setText(rowCells[id].twisty, open ? '▾' : '▸');
      }
    }
  }

  function applyVisibility() {
    const visible = new Array(state.rows.length).fill(false);
    let matches = 0;
    if (query === '') {
      for (const id of order) {
        const parent = state.rows[id].parent;
        visible[id] = parent === null || (visible[parent] && !collapsed.has(parent));
      }
    } else {
      for (const row of state.rows) {
        const match = row.label.toLowerCase().includes(query);
        rowEls[row.id].classList.toggle('match', match);
        if (!match) continue;
        ++matches;
        for (let id = row.id; id !== null && !visible[id]; id = state.rows[id].parent) visible[id] = true;
      }
    }
    if (query === '') for (const tr of rowEls) tr.classList.remove('match');
    for (const row of state.rows) rowEls[row.id].hidden = !visible[row.id];
    setText(byId('match-count'), query === '' ? '' : matches + (matches === 1 ? ' clock matches' : ' clocks match'));
    updateTwisties();
    // While searching, the tree's focus goes to the first clock that matches.
    const wanted = query === '' ? (id) => visible[id] : (id) => rowEls[id].classList.contains('match');
    if (!wanted(activeId)) {
      const first = order.find(wanted);
      if (first !== undefined) setActive(first, false);
    }
  }

  // The rated limit of each limited clock, from the module: id -> [floor, ceiling].
  function limitOf(id) {
    const limit = (structure.limits || []).find((entry) => entry[0] === id);
    return limit === undefined ? null : limit;
  }

  function limitText(limit) {
    return 'rated limit: ' + (limit[1] > 0 ? grouped(limit[1]) + ' Hz to ' : 'up to ') + grouped(limit[2]) + ' Hz';
  }

  // The findings that break the plan (a running clock outside its limit, a
  // PLL a running clock needs stopped or out of range), by clock. The chip's
  // wiring judges them; the tree marks them where it shows that wiring.
  function brokenLimits() {
    return (state.findings || []).filter((finding) => finding.running);
  }

  function renderRows() {
    const moved = new Map(state.moved.map((entry) => [entry[0], entry]));
    const nominal = new Set(state.nominal || []);
    const broken = new Map();
    if (structure.wiring === 'silicon') for (const f of brokenLimits()) broken.set(f.clock, f.message);
    for (const row of state.rows) {
      const cells = rowCells[row.id];
      const tr = rowEls[row.id];
      setText(cells.rate, grouped(row.rate));
      const limit = limitOf(row.id);
      const problem = broken.get(row.id);
      tr.classList.toggle('over-limit', problem !== undefined);
      const tip = problem !== undefined ? problem : limit !== null ? limitText(limit) : '';
      if (cells.rate.title !== tip) cells.rate.title = tip;
      if (cells.badge.hidden === nominal.has(row.id)) cells.badge.hidden = !nominal.has(row.id);
      setText(cells.parentName, row.parent === null ? '–' : label(row.parent));
      setText(cells.parentId, row.parent === null ? '' : String(row.parent));
      setText(cells.gateCell, gateText(row.gate));
      const before = moved.get(row.id);
      const rateMoved = before !== undefined && before[1] !== row.rate;
      tr.classList.toggle('moved-rate', rateMoved);
      tr.classList.toggle('moved-parent', before !== undefined && before[2] !== row.parent);
      tr.classList.toggle('moved-gate', before !== undefined && row.gate !== null && before[3] !== row.gate);
      tr.classList.toggle('zero', row.rate === 0);
      setText(cells.was, rateMoved ? grouped(before[1]) : '');
    }
  }

  function visibleRows() {
    return order.filter((id) => !rowEls[id].hidden);
  }

  function setActive(id, focus) {
    rowEls[activeId].tabIndex = -1;
    activeId = id;
    rowEls[id].tabIndex = 0;
    if (focus) rowEls[id].focus();
  }

  function toggle(id, open) {
    if (children[id].length === 0 || query !== '') return;
    const willOpen = open === undefined ? collapsed.has(id) : open;
    if (willOpen) collapsed.delete(id);
    else collapsed.add(id);
    applyVisibility();
  }

  function onTreeKey(event) {
    const tr = event.target.closest('[role="row"]');
    if (!tr) return;
    const id = Number(tr.dataset.id);
    const rows = visibleRows();
    const at = rows.indexOf(id);
    let next = null;
    switch (event.key) {
      case 'ArrowDown': next = rows[Math.min(at + 1, rows.length - 1)]; break;
      case 'ArrowUp': next = rows[Math.max(at - 1, 0)]; break;
      case 'Home': next = rows[0]; break;
      case 'End': next = rows[rows.length - 1]; break;
      case 'PageDown': next = rows[Math.min(at + 20, rows.length - 1)]; break;
      case 'PageUp': next = rows[Math.max(at - 20, 0)]; break;
      case 'ArrowRight':
        if (children[id].length === 0) break;
        if (query === '' && collapsed.has(id)) toggle(id, true);
        else next = children[id].find((child) => !rowEls[child].hidden);
        break;
      case 'ArrowLeft':
        if (children[id].length !== 0 && query === '' && !collapsed.has(id)) toggle(id, false);
        else if (state.rows[id].parent !== null) next = state.rows[id].parent;
        break;
      case 'Enter':
        selectClock(id, true);
        break;
      case ' ':
        selectClock(id, false);
        break;
      default:
        return;
    }
    event.preventDefault();
    if (next !== null && next !== undefined) {
      setActive(next, true);
      rowEls[next].scrollIntoView({ block: 'nearest' });
    }
  }

  // Marks a clock in the tree and shows its register field; with
  // `focusField` the field's control takes the focus.
  function selectClock(id, focusField) {
    if (selectedId !== null) {
      rowEls[selectedId].classList.remove('selected');
      const old = fieldOfClock.get(selectedId);
      if (old !== undefined) fieldEls[old].row.classList.remove('selected');
    }
    selectedId = id;
    rowEls[id].classList.add('selected');
    rowEls[id].setAttribute('aria-selected', 'true');
    if (rowEls[id].hidden) {
      query = '';
      byId('search').value = '';
      for (let up = state.rows[id].parent; up !== null; up = state.rows[up].parent) collapsed.delete(up);
      applyVisibility();
    }
    setActive(id, !focusField && document.activeElement && document.activeElement.closest('#tree-body') !== null);
    const index = fieldOfClock.get(id);
    if (index === undefined) return;
    const field = fieldEls[index];
    field.row.classList.add('selected');
    registerEls[structure.fields[index].register].details.open = true;
    field.row.scrollIntoView({ block: 'nearest' });
    if (focusField) field.control.focus();
  }

  // ---- registers ----

  function optionsOf(field) {
    const count = 1 << field.width;
    const texts = [];
    if (field.kind === 5) return GATE_STATES.slice();
    for (let value = 0; value < count; ++value) texts.push(fieldValueText(field, value));
    return texts;
  }

  function buildRegisters() {
    const container = byId('registers');
    structure.registers.forEach((register, row) => {
      const details = make('details', 'register');
      details.id = 'register-' + register.name;
      const summary = make('summary');
      const value = make('span', 'hex');
      const block = register.block === 'analog' ? 'ANALOG' : 'CCM';
      summary.append(register.name.padEnd(15, '\u00a0') + ' ', value,
        make('span', 'pid', ' ' + block + '+0x' + register.offset.toString(16).toUpperCase().padStart(3, '0')));
      details.append(summary);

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
      });
      word.addEventListener('keydown', (event) => {
        if (event.key === 'Escape') returnToTree();
      });
      wordLabel.append(word);
      wordLine.append(wordLabel);
      details.append(wordLine);

      const table = make('table', 'fields');
      const body = make('tbody');
      table.append(body);
      details.append(table);
      registerEls[row] = { details, value, word, body };
      container.append(details);
    });

    structure.fields.forEach((field, index) => {
      if (field.clock !== null) fieldOfClock.set(field.clock, index);
      const register = structure.registers[field.register];
      const tr = make('tr');
      const bits = make('td', 'bits', bitsText(field));
      const nameCell = make('td');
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
      tr.append(bits, nameCell, controlCell, rate);
      registerEls[field.register].body.append(tr);
      fieldEls[index] = { row: tr, control, rate };
    });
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
    state.values.forEach((value, row) => {
      const register = registerEls[row];
      if (shownValues !== null && shownValues[row] === value &&
          shownValues.source[row] === state.sourceValues[row]) return;
      setText(register.value, value === null ? 'unknown' : hex32(value));
      // Only a register whose value changed gets here, so a box the user is
      // typing in keeps the text; one with the focus follows a new file too.
      register.word.value = value === null ? '' : hex32(value);
      register.word.placeholder = value === null ? 'unknown' : '';
      register.word.setCustomValidity('');
      register.details.classList.toggle('changed', value !== state.sourceValues[row]);
    });
    shownValues = state.values.slice();
    shownValues.source = state.sourceValues.slice();

    const changedField = new Set();
    for (const change of state.changes) for (const field of change.fields) changedField.add(field[0]);
    state.fieldValues.forEach((value, index) => {
      const field = fieldEls[index];
      if (shownFieldValues === null || shownFieldValues[index] !== value) {
        field.control.value = value === null ? '' : String(value);
      }
      field.row.classList.toggle('changed', changedField.has(index));
      const clock = structure.fields[index].clock;
      if (clock !== null) setText(field.rate, grouped(state.rows[clock].rate));
    });
    shownFieldValues = state.fieldValues.slice();
  }

  function renderChanges() {
    const container = byId('changes');
    container.textContent = '';
    const count = state.changes.length;
    setText(byId('edit-count'), count === 0 ? '' : '· ' + count + (count === 1 ? ' register' : ' registers') +
      ' edited');
    const broken = brokenLimits();
    setText(byId('limit-count'), broken.length === 0 ? '' : '· ' + broken.length +
      (broken.length === 1 ? ' limit broken' : ' limits broken'));
    if (broken.length !== 0) {
      const problems = make('ul', 'limit-list');
      for (const f of broken) problems.append(make('li', '', f.message));
      container.append(problems);
    }
    if (count === 0) {
      container.append(make('p', 'none', 'No register differs from the source.'));
      return;
    }
    const list = make('ul');
    for (const change of state.changes) {
      const register = structure.registers[change.register];
      const item = make('li');
      item.append(make('span', 'reg', register.name), ' ',
        make('code', '', change.before === null ? 'unknown' : hex32(change.before)), ' → ',
        make('code', '', hex32(change.after)));
      const fields = make('ul');
      for (const [index, before, after] of change.fields) {
        const field = structure.fields[index];
        fields.append(make('li', '', fieldName(field) + ' ' + bitsText(field) + ': ' +
          fieldValueText(field, before) + ' → ' + fieldValueText(field, after)));
      }
      if (change.otherBits !== 0) {
        fields.append(make('li', '', 'bits of no clock field: mask ' + hex32(change.otherBits)));
      }
      item.append(fields);
      list.append(item);
    }
    container.append(list);

    if (state.moved.length !== 0) {
      const moved = make('details', 'moved-list');
      moved.append(make('summary', '', state.moved.length + (state.moved.length === 1 ? ' clock moves' :
        ' clocks move') + ' (rate, parent or gate)'));
      const clocks = make('ul');
      for (const [id, rate, parent, gate] of state.moved) {
        const row = state.rows[id];
        const parts = [];
        if (rate !== row.rate) parts.push(grouped(rate) + ' → ' + grouped(row.rate) + ' Hz');
        if (parent !== row.parent) {
          parts.push('parent ' + (parent === null ? '–' : label(parent)) + ' → ' +
            (row.parent === null ? '–' : label(row.parent)));
        }
        if (row.gate !== null && gate !== row.gate) parts.push('gate ' + gate + ' → ' + row.gate);
        clocks.append(make('li', '', row.label + ' (' + id + '): ' + parts.join(', ')));
      }
      moved.append(clocks);
      container.append(moved);
    }
  }

  // ---- edits ----

  function refresh() {
    state = JSON.parse(api.state());
    const key = state.rows.map((row) => row.parent).join(',');
    if (key !== parentsKey) {
      parentsKey = key;
      computeShape();
      applyVisibility();
    }
    renderRows();
    renderRegisters();
    renderChanges();
    setText(byId('source-name'), state.source);
    const rateNotes = byId('rate-notes');
    setText(rateNotes, [...(state.rateNotes || []), ...(state.editNotes || [])].map((note) => 'note: ' + note)
      .join('\n'));
    rateNotes.hidden = rateNotes.textContent === '';
  }

  function setField(index, value) {
    const field = structure.fields[index];
    if (!api.setField(field.register, field.shift, value)) return;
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
    refresh();
  }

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

  async function openFile(file, analog) {
    try {
      const answer = analog ? api.openAnalog(file.name, await analogBytes(file), file.size)
        : api.open(file.name, await sourceBytes(file), file.size);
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

  function wireControls() {
    const input = byId('open-file');
    byId('open-button').addEventListener('click', () => input.click());
    input.addEventListener('change', () => {
      if (input.files.length > 0) openFile(input.files[0], false);
      input.value = '';
    });
    byId('revert-button').addEventListener('click', () => {
      api.revert();
      refresh();
    });
    // A plan that breaks a limit is exported only when the user says so.
    const planMayGo = () => {
      const broken = brokenLimits();
      return broken.length === 0 || window.confirm('These edits break ' + broken.length +
        (broken.length === 1 ? ' limit' : ' limits') + ' of the chip:\n' +
        broken.map((f) => f.message).join('\n') + '\n\nExport them all the same?');
    };
    byId('export-settings').addEventListener('click', () => {
      if (planMayGo()) download(exportStem() + '-edited-settings.txt', api.settingsText());
    });
    const exportDcd = byId('export-dcd');
    exportDcd.hidden = api.dcdText === null;
    exportDcd.addEventListener('click', () => {
      if (planMayGo()) download(exportStem() + '-edited-dcd.txt', api.dcdText());
    });
    const analogInput = byId('open-analog-file');
    const openAnalog = byId('open-analog');
    openAnalog.hidden = !structure.analog;
    openAnalog.addEventListener('click', () => analogInput.click());
    analogInput.addEventListener('change', () => {
      if (analogInput.files.length > 0) openFile(analogInput.files[0], true);
      analogInput.value = '';
    });
    byId('tree-body').addEventListener('keydown', onTreeKey);
    byId('tree-body').addEventListener('focusin', (event) => {
      const tr = event.target.closest('[role="row"]');
      if (tr) setActive(Number(tr.dataset.id), false);
    });
    const search = byId('search');
    search.addEventListener('input', () => {
      query = search.value.trim().toLowerCase();
      applyVisibility();
    });
    search.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && search.value !== '') {
        search.value = '';
        query = '';
        applyVisibility();
      } else if (event.key === 'ArrowDown' || event.key === 'Enter') {
        event.preventDefault();
        rowEls[activeId].focus();
      }
    });
    byId('expand-all').addEventListener('click', () => {
      collapsed.clear();
      applyVisibility();
    });
    byId('collapse-all').addEventListener('click', () => {
      for (const id of order) if (children[id].length !== 0 && state.rows[id].parent === null) collapsed.add(id);
      applyVisibility();
    });
    document.addEventListener('keydown', (event) => {
      const typing = event.target.closest('input, select, textarea');
      if (event.key === '/' && !typing) {
        event.preventDefault();
        search.focus();
        search.select();
      }
    });

    const overlay = byId('drop-overlay');
    let depth = 0;
    document.addEventListener('dragenter', (event) => {
      event.preventDefault();
      if (++depth === 1) overlay.hidden = false;
    });
    document.addEventListener('dragleave', () => {
      if (--depth <= 0) {
        depth = 0;
        overlay.hidden = true;
      }
    });
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      depth = 0;
      overlay.hidden = true;
      const files = event.dataTransfer && event.dataTransfer.files;
      if (files && files.length > 0) openFile(files[0], false);
    });
  }

  // The module's wiring choices; a new wiring changes labels, parents and
  // fields, so the tree and the registers are built again over it. The
  // registers and the edits stay.
  const WIRING_TEXTS = {
    silicon: "silicon: the i.MX 6Quad's own",
    model: "model: the clock model's table",
  };

  function buildWiringChoice() {
    const choice = byId('wiring');
    choice.parentElement.hidden = api.setWiring === null || !structure.wirings;
    if (choice.parentElement.hidden) return;
    for (const name of structure.wirings) {
      const option = make('option', '', WIRING_TEXTS[name] || name);
      option.value = name;
      choice.append(option);
    }
    choice.value = structure.wiring;
    choice.addEventListener('change', () => {
      if (!api.setWiring(choice.value)) return;
      rebuildAll();
    });
  }

  function rebuildAll() {
    const keep = selectedId;
    structure = JSON.parse(api.structure());
    state = JSON.parse(api.state());
    byId('tree-body').replaceChildren();
    byId('registers').replaceChildren();
    for (const list of [rowEls, rowCells, fieldEls, registerEls]) list.length = 0;
    fieldOfClock.clear();
    shownValues = null;
    shownFieldValues = null;
    parentsKey = '';
    selectedId = null;
    buildRows();
    buildRegisters();
    refresh();
    if (keep !== null) selectClock(keep, false);
  }

  function start(module) {
    bindModule(module);
    structure = JSON.parse(api.structure());
    state = JSON.parse(api.state());
    buildRows();
    buildRegisters();
    wireControls();
    buildWiringChoice();
    refresh();
    document.body.dataset.ready = 'true';
  }

  // eslint-disable-next-line no-undef
  ClockExplorerModule().then(start, (failure) => {
    showError('The page could not start its WebAssembly module: ' + failure);
  });
})();
