// The clock explorer page: the clock tree of a CCM register source, with the
// register fields to edit. Every rate, parent, gate state and register value
// comes from the WebAssembly module (the clock model and clocksummary's own
// code), as do undo and redo, the baseline's differences and the search;
// this script shows what the module answers and hands it the edits.
//
// An edit touches only what it moves: each tree row remembers the texts it
// shows and writes a cell only when its text changes, a register's field
// table is built when the register is first opened, and the lists of the
// side panel keep the items whose text stayed.
'use strict';
(function () {
  const byId = (id) => document.getElementById(id);

  let api = null;
  let structure = null; // {registers, fields, kinds, limits, wirings, ...}
  let state = null; // {source, rows, values, sourceValues, fieldValues, changes, moved, baseline, ...}
  let parentsKey = '';

  const rowEls = []; // the row element of each clock id
  const rowCells = []; // its cells that change
  const rowShown = []; // per clock id: the texts and classes the row shows now
  let children = [];
  let order = []; // clock ids in tree order
  const collapsed = new Set();
  let activeId = 0; // the tree row that takes the focus (roving tabindex)
  let selectedId = null;
  let query = '';
  let found = null; // the module's answer to the search box: {clocks, byRate, problem}
  let changedOnly = false;
  let units = 'mhz';

  const fieldOfClock = new Map(); // clock id -> field index
  const fieldEls = []; // per field of an opened register: {row, control, rate}
  const registerEls = []; // per register row: {details, value, built, word}
  const registerShown = []; // per register row: the value and source value shown
  const fieldShown = []; // per field: the value, rate text and changed mark shown

  // Actions on the selected clock (a planner's rate box, for one): each is
  // called with the clock id and the element to fill, whenever the selected
  // clock or its registers change.
  const clockActions = [];

  const GATE_STATES = ['0: off', '1: on in run mode', '2: reserved (on)', '3: on'];

  // ---- the module ----

  function moduleHas(module, name) {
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
    const search = module.cwrap('explorer_search', 'string', ['string']);
    api = {
      structure: module.cwrap('explorer_structure', 'string', []),
      state: module.cwrap('explorer_state', 'string', []),
      setField: module.cwrap('explorer_set_field', 'number', ['number', 'number', 'number']),
      setRegister: module.cwrap('explorer_set_register', 'number', ['number', 'number']),
      revert: module.cwrap('explorer_revert', null, []),
      undo: module.cwrap('explorer_undo', 'number', []),
      redo: module.cwrap('explorer_redo', 'number', []),
      setWiring: moduleHas(module, 'explorer_set_wiring') ?
        module.cwrap('explorer_set_wiring', 'number', ['string']) : null,
      settingsText: module.cwrap('explorer_settings_text', 'string', []),
      dcdText: moduleHas(module, 'explorer_dcd_text') ? module.cwrap('explorer_dcd_text', 'string', []) : null,
      closeBaseline: module.cwrap('explorer_close_baseline', null, []),
      // clocksummary --plan's JSON over the edited registers, or {error}:
      // `targets` and `allowMove` one LABEL=RATE or pattern a line.
      plan: moduleHas(module, 'explorer_plan') ? (targets, allowMove, allowPll) => JSON.parse(
        module.ccall('explorer_plan', 'string', ['string', 'string', 'number'], [targets, allowMove, allowPll ? 1 : 0]))
        : null,
      // The same plan applied to the edited registers as one undo step.
      applyPlan: moduleHas(module, 'explorer_apply_plan') ? (targets, allowMove, allowPll) => JSON.parse(
        module.ccall('explorer_apply_plan', 'string', ['string', 'string', 'number'],
          [targets, allowMove, allowPll ? 1 : 0])) : null,
      // {clocks, byRate, problem}: the clocks a label pattern or a rate finds.
      search: (text) => JSON.parse(search(text)),
      // {error, notes}: clocksummary's error line ('' when the file was
      // opened) and its notes on the file.
      open(name, bytes, fileSize) {
        return callWithBytes('explorer_open', name, bytes, [fileSize]);
      },
      openAnalog(name, bytes, fileSize) {
        return callWithBytes('explorer_open_analog', name, bytes, [fileSize]);
      },
      openBaseline(name, bytes, fileSize) {
        return callWithBytes('explorer_open_baseline', name, bytes, [fileSize]);
      },
      bootAreaIsEnough(bytes, fileSize) {
        return withBytes(bytes, (pointer) => module.ccall('explorer_boot_area_is_enough', 'number',
          ['number', 'number', 'number'], [pointer, bytes.length, fileSize]) === 1);
      },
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

  // A rate in Hz as the page shows it: "132 MHz", "11.2896 MHz" (the
  // decimal point moved in the digits, so nothing is rounded), or in exact
  // Hz, "132 000 000 Hz".
  function rateText(hz) {
    if (units === 'hz') return grouped(hz) + ' Hz';
    const digits = String(hz).padStart(7, '0');
    const fraction = digits.slice(-6).replace(/0+$/, '');
    return digits.slice(0, -6) + (fraction === '' ? '' : '.' + fraction) + ' MHz';
  }

  function label(id) {
    return state.rows[id].label;
  }

  function kindIs(field, name) {
    return structure.kinds[field.kind] === name;
  }

  // A field's name: its clock's label, or the hardware's field name for
  // the analog block's PLL and PFD fields.
  function fieldName(field) {
    return field.clock === null ? structure.registers[field.register].name + '.' + field.name : label(field.clock);
  }

  // Fields with a few values are lists; wide ones (a PLL's DIV_SELECT,
  // NUM, DENOM) are typed in, decimal or 0x hex.
  function isList(field) {
    return kindIs(field, 'selector') || kindIs(field, 'gate') || (field.clock !== null && field.width <= 6) ||
      field.width <= 2;
  }

  function bitsText(field) {
    return field.width === 1 ? '[' + field.shift + ']' : '[' + (field.shift + field.width - 1) + ':' + field.shift + ']';
  }

  function fieldValueText(field, value) {
    if (value === null) return 'unknown';
    if (field.clock === null) return String(value);
    if (kindIs(field, 'gate')) return GATE_STATES[value];
    if (kindIs(field, 'divider')) return value + ' (÷' + (value + 1) + ')';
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

  function setTitle(element, text) {
    if (element.title !== text) element.title = text;
  }

  function make(tag, className, text) {
    const element = document.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined) element.textContent = text;
    return element;
  }

  function counted(count, one, many) {
    return count + ' ' + (count === 1 ? one : many);
  }

  // Makes `parent`'s children the elements of `entries` ([key, build]) in
  // that order, keeping a child whose key is already there: a list redrawn
  // after an edit changes only the items whose text changed.
  function syncChildren(parent, entries) {
    const kept = new Map();
    for (const child of parent.children) kept.set(child.dataset.key, child);
    const wanted = entries.map(([key, build]) => {
      const old = kept.get(key);
      if (old !== undefined) {
        kept.delete(key);
        return old;
      }
      const element = build();
      element.dataset.key = key;
      return element;
    });
    for (const gone of kept.values()) gone.remove();
    wanted.forEach((element, i) => {
      if (parent.children[i] !== element) parent.insertBefore(element, parent.children[i] || null);
    });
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
      // The arrow comes from the style (aria-expanded), so folding writes no text.
      const twisty = make('span', 'twisty');
      twisty.setAttribute('aria-hidden', 'true');
      const name = make('span', 'name', row.label);
      labelCell.title = row.label;
      labelCell.append(twisty, name);
      const idCell = make('div', 'c-id', String(row.id));
      const kindCell = make('div', 'c-kind', structure.kinds[row.kind]);
      const rateCell = make('div', 'c-rate');
      const was = make('div', 'c-was');
      const base = make('div', 'c-base');
      const parentCell = make('div', 'c-parent');
      const parentId = make('span', 'pid');
      parentCell.append('', parentId);
      const gateCell = make('div', 'c-gate');
      for (const cell of [idCell, kindCell, rateCell, was, base, parentCell, gateCell]) {
        cell.setAttribute('role', 'gridcell');
      }
      tr.append(labelCell, idCell, kindCell, rateCell, was, base, parentCell, gateCell);
      tr.addEventListener('click', () => selectClock(row.id, false));
      tr.addEventListener('dblclick', () => selectClock(row.id, true));
      twisty.addEventListener('click', (event) => {
        event.stopPropagation();
        toggle(row.id);
      });
      rowEls[row.id] = tr;
      rowCells[row.id] = { labelCell, badge: null, rate: rateCell, was, base, parentCell, parentId, gateCell };
      rowShown[row.id] = {};
      body.append(tr);
    }
    rowEls[activeId].tabIndex = 0;
  }

  // Which clock feeds which, from the parents the module reports. Rows move
  // only when the order changes.
  function computeShape() {
    children = state.rows.map(() => []);
    const roots = [];
    for (const row of state.rows) (row.parent === null ? roots : children[row.parent]).push(row.id);
    const before = order;
    order = [];
    const depth = [];
    const visit = (id, level) => {
      depth[id] = level;
      order.push(id);
      for (const child of children[id]) visit(child, level + 1);
    };
    for (const root of roots) visit(root, 0);
    if (before.length !== order.length || before.some((id, i) => id !== order[i])) {
      syncRowOrder();
    }
    for (const id of order) {
      const level = String(depth[id] + 1);
      if (rowShown[id].level === level) continue;
      rowShown[id].level = level;
      rowEls[id].setAttribute('aria-level', level);
      rowCells[id].labelCell.style.paddingLeft = 0.4 + depth[id] * 1.2 + 'em';
    }
    updateTwisties();
  }

  function syncRowOrder() {
    const body = byId('tree-body');
    order.forEach((id, i) => {
      if (body.children[i] !== rowEls[id]) body.insertBefore(rowEls[id], body.children[i] || null);
    });
  }

  function updateTwisties() {
    for (const id of order) {
      const expanded = children[id].length === 0 ? null : String(query !== '' || changedOnly || !collapsed.has(id));
      if (rowShown[id].expanded === expanded) continue;
      rowShown[id].expanded = expanded;
      if (expanded === null) rowEls[id].removeAttribute('aria-expanded');
      else rowEls[id].setAttribute('aria-expanded', expanded);
    }
  }

  function baselineIds() {
    return new Set(state.baseline === null ? [] : state.baseline.diff.map((entry) => entry.id));
  }

  function applyVisibility() {
    const visible = new Array(state.rows.length).fill(false);
    const filtered = query !== '' || changedOnly;
    const matched = found === null ? null : new Set(found.clocks);
    const differing = changedOnly ? baselineIds() : null;
    if (!filtered) {
      for (const id of order) {
        const parent = state.rows[id].parent;
        visible[id] = parent === null || (visible[parent] && !collapsed.has(parent));
      }
    } else {
      for (const row of state.rows) {
        if (matched !== null && !matched.has(row.id)) continue;
        if (differing !== null && !differing.has(row.id)) continue;
        visible[row.id] = true;
        // A search shows the path to each clock it finds; "changed only"
        // shows exactly the clocks that differ.
        if (differing === null) {
          for (let id = row.parent; id !== null && !visible[id]; id = state.rows[id].parent) visible[id] = true;
        }
      }
    }
    for (const row of state.rows) {
      const tr = rowEls[row.id];
      const match = matched !== null && matched.has(row.id);
      if (tr.classList.contains('match') !== match) tr.classList.toggle('match', match);
      if (tr.hidden === visible[row.id]) tr.hidden = !visible[row.id];
    }
    const shown = visible.filter(Boolean).length;
    let countText = '';
    if (found !== null && found.problem !== '') countText = found.problem;
    else if (found !== null) countText = counted(found.clocks.length, 'clock matches', 'clocks match');
    else if (changedOnly) countText = counted(shown, 'clock differs', 'clocks differ');
    setText(byId('match-count'), countText);
    updateTwisties();
    // While filtering, the tree's focus goes to the first clock shown.
    if (!visible[activeId]) {
      const first = order.find((id) => visible[id]);
      if (first !== undefined) setActive(first, false);
    }
  }

  // Asks the module again which clocks the search box finds (rates move
  // with the edits).
  function runSearch() {
    found = query === '' ? null : api.search(query);
  }

  // The rated limit of each limited clock, from the module: id -> [floor, ceiling].
  function limitOf(id) {
    const limit = (structure.limits || []).find((entry) => entry[0] === id);
    return limit === undefined ? null : limit;
  }

  function limitText(limit) {
    return 'rated limit: ' + (limit[1] > 0 ? rateText(limit[1]) + ' to ' : 'up to ') + rateText(limit[2]);
  }

  // The findings that break the plan (a running clock outside its limit, a
  // PLL a running clock needs stopped or out of range), by clock. The chip's
  // wiring judges them; the tree marks them where it shows that wiring.
  function brokenLimits() {
    return (state.findings || []).filter((finding) => finding.running);
  }

  // What the baseline cell shows of a clock that differs from the
  // baseline: the baseline's rate, else its parent, else its gate state.
  function baselineText(entry, row) {
    const before = entry.before;
    if (before.rate !== row.rate) return rateText(before.rate);
    if (before.parent !== row.parent) return 'from ' + (before.parent === null ? '–' : label(before.parent));
    return 'gate ' + gateText(before.gate);
  }

  function baselineTitle(entry) {
    const before = entry.before;
    return 'in the baseline: ' + rateText(before.rate) + ', parent ' +
      (before.parent === null ? 'none' : label(before.parent) + ' (' + before.parent + ')') +
      (before.gate === null ? '' : ', gate ' + gateText(before.gate));
  }

  // Writes what differs from what the row shows now: a text, a title or a class.
  function showRow(id, want) {
    const shown = rowShown[id];
    const cells = rowCells[id];
    const tr = rowEls[id];
    if (shown.rate !== want.rate) setText(cells.rate, want.rate);
    if (shown.rateTitle !== want.rateTitle) setTitle(cells.rate, want.rateTitle);
    if (shown.was !== want.was) setText(cells.was, want.was);
    if (shown.base !== want.base) setText(cells.base, want.base);
    if (shown.baseTitle !== want.baseTitle) setTitle(cells.base, want.baseTitle);
    if (shown.parent !== want.parent) {
      cells.parentCell.firstChild.nodeValue = want.parent;
      setTitle(cells.parentCell, want.parent);
    }
    if (shown.parentId !== want.parentId) setText(cells.parentId, want.parentId);
    if (shown.gate !== want.gate) setText(cells.gateCell, want.gate);
    if (shown.classes !== want.classes) {
      for (const name of ROW_CLASSES) tr.classList.toggle(name, want.classes.includes(' ' + name + ' '));
    }
    if (shown.nominal !== want.nominal) {
      if (cells.badge === null && want.nominal) {
        cells.badge = make('span', 'nominal', 'nominal');
        cells.badge.title = "the model's nominal rate: the registers it comes from are not all known";
        cells.labelCell.append(cells.badge);
      }
      if (cells.badge !== null) cells.badge.hidden = !want.nominal;
    }
    Object.assign(shown, want);
  }

  const ROW_CLASSES = ['over-limit', 'moved-rate', 'moved-parent', 'moved-gate', 'zero', 'differs'];

  function renderRows() {
    const moved = new Map(state.moved.map((entry) => [entry[0], entry]));
    const nominal = new Set(state.nominal || []);
    const broken = new Map();
    if (structure.wiring === 'silicon') for (const f of brokenLimits()) broken.set(f.clock, f.message);
    const differs = new Map(state.baseline === null ? [] : state.baseline.diff.map((entry) => [entry.id, entry]));
    for (const row of state.rows) {
      const limit = limitOf(row.id);
      const problem = broken.get(row.id);
      const before = moved.get(row.id);
      const rateMoved = before !== undefined && before[1] !== row.rate;
      const other = differs.get(row.id);
      let classes = ' ';
      if (problem !== undefined) classes += 'over-limit ';
      if (rateMoved) classes += 'moved-rate ';
      if (before !== undefined && before[2] !== row.parent) classes += 'moved-parent ';
      if (before !== undefined && row.gate !== null && before[3] !== row.gate) classes += 'moved-gate ';
      if (row.rate === 0) classes += 'zero ';
      if (other !== undefined) classes += 'differs ';
      showRow(row.id, {
        rate: rateText(row.rate),
        rateTitle: problem !== undefined ? problem : limit !== null ? limitText(limit) : '',
        was: rateMoved ? rateText(before[1]) : '',
        base: other === undefined ? '' : baselineText(other, row),
        baseTitle: other === undefined ? '' : baselineTitle(other),
        parent: row.parent === null ? '–' : label(row.parent),
        parentId: row.parent === null ? '' : ' ' + row.parent,
        gate: gateText(row.gate),
        classes,
        nominal: nominal.has(row.id),
      });
    }
  }

  function visibleRows() {
    return order.filter((id) => !rowEls[id].hidden);
  }

  function setActive(id, focus) {
    if (activeId !== id) {
      rowEls[activeId].tabIndex = -1;
      activeId = id;
      rowEls[id].tabIndex = 0;
    }
    if (focus) rowEls[id].focus();
  }

  function toggle(id, open) {
    if (children[id].length === 0 || query !== '' || changedOnly) return;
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
    const folding = query === '' && !changedOnly;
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
        if (folding && collapsed.has(id)) toggle(id, true);
        else next = children[id].find((child) => !rowEls[child].hidden);
        break;
      case 'ArrowLeft':
        if (children[id].length !== 0 && folding && !collapsed.has(id)) toggle(id, false);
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
      rowEls[selectedId].removeAttribute('aria-selected');
      const old = fieldOfClock.get(selectedId);
      if (old !== undefined && fieldEls[old]) fieldEls[old].row.classList.remove('selected');
    }
    selectedId = id;
    rowEls[id].classList.add('selected');
    rowEls[id].setAttribute('aria-selected', 'true');
    if (rowEls[id].hidden) {
      query = '';
      found = null;
      byId('search').value = '';
      changedOnly = false;
      byId('changed-only').checked = false;
      for (let up = state.rows[id].parent; up !== null; up = state.rows[up].parent) collapsed.delete(up);
      applyVisibility();
    }
    setActive(id, !focusField && document.activeElement && document.activeElement.closest('#tree-body') !== null);
    renderClockPanel();
    const index = fieldOfClock.get(id);
    if (index === undefined) return;
    const register = structure.fields[index].register;
    buildRegisterBody(register);
    registerEls[register].details.open = true;
    const field = fieldEls[index];
    field.row.classList.add('selected');
    field.row.scrollIntoView({ block: 'nearest' });
    if (focusField) field.control.focus();
  }

  // The selected clock: its label, rate and parent, its path to the
  // source, and the actions on it.
  function renderClockPanel() {
    const title = byId('clock-title');
    if (selectedId === null) return;
    const row = state.rows[selectedId];
    title.className = '';
    setText(title, row.label + ' (' + row.id + '): ' + rateText(row.rate) +
      (row.parent === null ? '' : ' from ' + label(row.parent)));
    renderPath();
    const actions = byId('clock-actions');
    for (const action of clockActions) action(selectedId, actions);
  }

  // What a box of the path says of its clock's register field: the
  // selector's slot, the divider's value, the gate's state.
  function pathFieldText(id) {
    const index = fieldOfClock.get(id);
    if (index === undefined) return '';
    const field = structure.fields[index];
    const value = state.fieldValues[index];
    const where = structure.registers[field.register].name + bitsText(field);
    if (kindIs(field, 'selector')) return 'slot ' + (value === null ? '?' : value) + ' · ' + where;
    return fieldValueText(field, value) + ' · ' + where;
  }

  // The path from the source down to the selected clock, drawn as the
  // reference manual draws a clock root: a box per clock (its kind and
  // field), an arrow with the rate between each box and the next.
  // Clicking a box selects that clock.
  function renderPath() {
    const path = [];
    for (let id = selectedId; id !== null; id = state.rows[id].parent) path.unshift(id);
    syncChildren(byId('clock-path'), path.map((id, step) => {
      const row = state.rows[id];
      const field = pathFieldText(id);
      const into = step === 0 ? '' : rateText(state.rows[path[step - 1]].rate);
      const key = [id, into, field, rateText(row.rate), id === selectedId].join('|');
      return [key, () => {
        const item = make('li', id === selectedId ? 'here' : '');
        if (into !== '') item.append(make('span', 'arrow', '↓ ' + into));
        const box = make('button', 'box');
        box.type = 'button';
        box.dataset.clock = row.label;
        box.append(make('span', 'box-label', row.label), make('span', 'box-kind', structure.kinds[row.kind] +
          (field === '' ? '' : ' · ' + field)));
        if (step === path.length - 1) box.append(make('span', 'box-kind', 'out: ' + rateText(row.rate)));
        box.addEventListener('click', () => {
          selectClock(id, false);
          rowEls[id].scrollIntoView({ block: 'nearest' });
        });
        item.append(box);
        return item;
      }];
    }));
  }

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
    setText(byId('limit-count'), broken.length === 0 ? '' : '· ' + counted(broken.length, 'limit', 'limits') +
      ' broken');
    const entries = [];
    if (broken.length !== 0) {
      const key = 'limits:' + broken.map((f) => f.message).join('\n');
      entries.push([key, () => {
        const problems = make('ul', 'limit-list');
        for (const f of broken) problems.append(make('li', '', f.message));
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

  function renderUndo() {
    const undo = byId('undo-button');
    const redo = byId('redo-button');
    if (undo.disabled === state.undo) undo.disabled = !state.undo;
    if (redo.disabled === state.redo) redo.disabled = !state.redo;
  }

  // ---- edits ----

  function refresh() {
    state = JSON.parse(api.state());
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
    const rateNotes = byId('rate-notes');
    setText(rateNotes, [...(state.rateNotes || []), ...(state.editNotes || [])].map((note) => 'note: ' + note)
      .join('\n'));
    if (rateNotes.hidden !== (rateNotes.textContent === '')) rateNotes.hidden = rateNotes.textContent === '';
    // A search by rate and the "changed only" filter follow the new rates.
    const before = found === null ? '' : found.clocks.join(',');
    if (found !== null && (found.byRate || reshaped)) runSearch();
    if (reshaped || (found !== null && found.clocks.join(',') !== before) || changedOnly) applyVisibility();
    if (selectedId !== null) renderClockPanel();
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

  function undo() {
    if (api.undo()) refresh();
  }

  function redo() {
    if (api.redo()) refresh();
  }

  // ---- the planner's "Set rate" box ----

  // The box is built once and shown for each clock the module lists as
  // settable (a selector, divider or gate on its path). Plan shows the
  // planner's answer for the edited registers; Apply hands the same
  // question to the module, which applies the plan it makes, as one undo
  // step. A plan shown is dropped when the registers change under it.
  const planBox = { form: null, fixed: null, clock: null, state: null, question: null };

  function planQuestion(id) {
    const rate = byId('plan-rate').value.trim();
    const patterns = byId('plan-allow-move').value.split(/[\s,]+/).filter((word) => word !== '');
    return { targets: label(id) + '=' + rate + '\n', allowMove: patterns.map((word) => word + '\n').join(''),
      allowPll: byId('plan-allow-pll').checked };
  }

  function planRate(hz) {
    return grouped(hz) + ' Hz';
  }

  function planStateText(s) {
    return planRate(s.rate) + (s.parent === null ? '' : ' from ' + label(s.parent)) +
      (s.gate === null ? '' : ', gate ' + gateText(s.gate));
  }

  // The plan as the command line's tree form says it: each target with its
  // requested and reached rate and the miss, the fields changed, the clocks
  // that move, the notes and why a target is not met.
  function showPlan(answer, status) {
    const out = byId('plan-result');
    out.replaceChildren();
    if (answer.error !== undefined) {
      out.append(make('p', 'plan-error', answer.error));
      return;
    }
    out.append(make('p', 'plan-status', status));
    const targets = make('ul', 'plan-targets');
    for (const t of answer.targets) {
      const item = make('li', t.error_hz === 0 ? 'exact' : 'missed', t.label + ': requested ' + planRate(t.requested) +
        ', reached ' + planRate(t.reached) + ', miss ' + grouped(t.error_hz) + ' Hz' + (t.error_ppm === undefined ? '' : ' (' + t.error_ppm + ' ppm)'));
      Object.assign(item.dataset, { label: t.label, requested: t.requested, reached: t.reached });
      targets.append(item);
    }
    out.append(targets);
    out.append(make('p', 'plan-head', counted(answer.fields.length, 'field changes', 'fields change') +
      (answer.fields.length === 0 ? '' : ':')));
    const fields = make('ul', 'plan-fields');
    for (const f of answer.fields) {
      const item = make('li', '', f.register + ' ' + f.field + ' ' + bitsText(f) + ' ' +
        (f.before === null ? 'unknown' : f.before) + ' -> ' + f.after);
      Object.assign(item.dataset, { register: f.register, field: f.field, after: f.after });
      fields.append(item);
    }
    out.append(fields);
    out.append(make('p', 'plan-head', counted(answer.moved.length, 'clock moves', 'clocks move') +
      (answer.moved.length === 0 ? '' : ':')));
    const moved = make('ul', 'plan-moved');
    for (const m of answer.moved) {
      moved.append(make('li', '', m.label + ' (' + m.why + '): ' + planStateText(m.before) + ' -> ' +
        planStateText(m.after)));
    }
    out.append(moved);
    const notes = [...answer.limit_notes, ...answer.notes].map((note) => 'note: ' + note);
    const notMet = answer.not_met.map((reason) => 'not met: ' + reason.message);
    for (const line of [...notMet, ...notes]) out.append(make('p', 'plan-note', line));
  }

  function buildPlanBox() {
    const form = make('form', 'set-rate');
    form.id = 'set-rate';
    form.setAttribute('aria-labelledby', 'set-rate-heading');
    const heading = make('h3', '', 'Set rate');
    heading.id = 'set-rate-heading';
    const field = (text, input) => {
      const wrap = make('label', 'plan-field', text + ' ');
      wrap.append(input);
      return wrap;
    };
    const rate = make('input');
    Object.assign(rate, { id: 'plan-rate', type: 'text', autocomplete: 'off', spellcheck: false,
      placeholder: 'e.g. 99MHz, 48000kHz, 24000000' });
    const allowPll = make('input');
    Object.assign(allowPll, { id: 'plan-allow-pll', type: 'checkbox' });
    const pllLabel = make('label', 'plan-check');
    pllLabel.append(allowPll, ' Allow PLL changes');
    const allowMove = make('input');
    Object.assign(allowMove, { id: 'plan-allow-move', type: 'text', autocomplete: 'off', spellcheck: false,
      placeholder: 'labels or patterns, e.g. ECSPI*' });
    const planButton = make('button', '', 'Plan');
    Object.assign(planButton, { id: 'plan-button', type: 'submit' });
    const applyButton = make('button', '', 'Apply');
    Object.assign(applyButton, { id: 'plan-apply', type: 'button', disabled: true });
    const buttons = make('div', 'plan-buttons');
    buttons.append(planButton, applyButton);
    const result = make('div');
    result.id = 'plan-result';
    result.setAttribute('aria-live', 'polite');
    form.append(heading, field('Rate', rate), pllLabel, field('Allow moving', allowMove), buttons, result);
    // A changed question makes the plan shown stale.
    for (const input of [rate, allowPll, allowMove]) input.addEventListener('input', () => dropPlan());
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      const question = planQuestion(planBox.clock);
      const answer = api.plan(question.targets, question.allowMove, question.allowPll);
      planBox.state = state;
      planBox.question = answer.error === undefined ? question : null;
      applyButton.disabled = planBox.question === null || answer.fields.length === 0;
      showPlan(answer, answer.error !== undefined ? '' : (answer.exact ? 'Every target exact.' :
        'Not every target met.') + ' Nothing is changed until Apply.');
    });
    applyButton.addEventListener('click', () => {
      const question = planBox.question;
      if (question === null) return;
      const answer = api.applyPlan(question.targets, question.allowMove, question.allowPll);
      planBox.question = null;
      applyButton.disabled = true;
      if (answer.error === undefined) refresh();
      planBox.state = state;
      showPlan(answer, 'Applied: ' + counted(answer.fields.length, 'field', 'fields') +
        ' changed in one step (Undo takes it back).');
    });
    return form;
  }

  function dropPlan() {
    if (planBox.form === null) return;
    planBox.question = null;
    planBox.state = null;
    byId('plan-apply').disabled = true;
    byId('plan-result').replaceChildren();
  }

  function setRateAction(id, container) {
    if (planBox.form === null) {
      planBox.form = buildPlanBox();
      planBox.fixed = make('p', 'none', 'No selector, divider or gate on its path: the planner cannot set its rate.');
      container.append(planBox.form, planBox.fixed);
    }
    const settable = structure.settable.includes(id);
    if (planBox.form.hidden === settable) planBox.form.hidden = !settable;
    if (planBox.fixed.hidden !== settable) planBox.fixed.hidden = settable;
    // Another clock, or registers changed since the plan was made: the
    // plan shown no longer holds.
    if (id !== planBox.clock || (planBox.state !== null && planBox.state !== state)) dropPlan();
    planBox.clock = id;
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
  function showExport(title, name, text) {
    const dialog = byId('export-dialog');
    setText(byId('export-title'), title);
    setText(byId('export-name'), name);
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
    const text = byId('export-text').value;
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
    const text = byId('export-text').value;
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
        ' of the chip:\n' + broken.map((f) => f.message).join('\n') + '\n\nExport them all the same?');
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
    byId('export-copy').addEventListener('click', copyExport);
    byId('export-save').addEventListener('click', saveExport);
    byId('export-close').addEventListener('click', () => byId('export-dialog').close());
  }

  // ---- controls ----

  function wireFileButton(buttonId, inputId, as) {
    const input = byId(inputId);
    byId(buttonId).addEventListener('click', () => input.click());
    input.addEventListener('change', () => {
      if (input.files.length > 0) openFile(input.files[0], as);
      input.value = '';
    });
  }

  function wireControls() {
    wireFileButton('open-button', 'open-file', 'source');
    wireFileButton('open-analog', 'open-analog-file', 'analog');
    wireFileButton('open-baseline', 'open-baseline-file', 'baseline');
    byId('open-analog').hidden = !structure.analog;
    byId('close-baseline').addEventListener('click', () => {
      api.closeBaseline();
      changedOnly = false;
      byId('changed-only').checked = false;
      refresh();
      applyVisibility();
    });
    byId('changed-only').addEventListener('change', (event) => {
      changedOnly = event.target.checked;
      applyVisibility();
    });
    byId('revert-button').addEventListener('click', () => {
      api.revert();
      refresh();
    });
    byId('undo-button').addEventListener('click', undo);
    byId('redo-button').addEventListener('click', redo);
    wireExport();
    byId('units').addEventListener('change', (event) => {
      units = event.target.value;
      renderRows();
      renderRegisters();
      renderChanges();
      if (selectedId !== null) renderClockPanel();
    });
    byId('tree-body').addEventListener('keydown', onTreeKey);
    byId('tree-body').addEventListener('focusin', (event) => {
      const tr = event.target.closest('[role="row"]');
      if (tr) setActive(Number(tr.dataset.id), false);
    });
    const search = byId('search');
    const searchFor = (text) => {
      query = text.trim();
      runSearch();
      applyVisibility();
    };
    search.addEventListener('input', () => searchFor(search.value));
    search.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && search.value !== '') {
        search.value = '';
        searchFor('');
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
      const typing = event.target.closest('input, textarea');
      if (event.key === '/' && !typing && !event.target.closest('select')) {
        event.preventDefault();
        search.focus();
        search.select();
        return;
      }
      // Ctrl+Z / Ctrl+Shift+Z (Ctrl+Y): the page's edits, except in a text
      // box, where they stay the box's own.
      const key = event.key.toLowerCase();
      if (!(event.ctrlKey || event.metaKey) || event.altKey || typing) return;
      if (key === 'z' && !event.shiftKey) undo();
      else if ((key === 'z' && event.shiftKey) || key === 'y') redo();
      else return;
      event.preventDefault();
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
      if (files && files.length > 0) openFile(files[0], 'source');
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
    for (const list of [rowEls, rowCells, rowShown, fieldEls, fieldShown, registerEls, registerShown]) list.length = 0;
    fieldOfClock.clear();
    parentsKey = '';
    order = [];
    selectedId = null;
    activeId = 0;
    buildRows();
    buildRegisters();
    runSearch();
    refresh();
    applyVisibility();
    if (keep !== null) selectClock(keep, false);
  }

  function start(module) {
    bindModule(module);
    if (api.plan !== null && api.applyPlan !== null) clockActions.push(setRateAction);
    structure = JSON.parse(api.structure());
    state = JSON.parse(api.state());
    buildRows();
    buildRegisters();
    wireControls();
    buildWiringChoice();
    refresh();
    applyVisibility();
    document.body.dataset.ready = 'true';
  }

  // eslint-disable-next-line no-undef
  ClockExplorerModule().then(start, (failure) => {
    showError('The page could not start its WebAssembly module: ' + failure);
  });
})();
