// The clock tree: one row per clock, folding, the search's filter, the
// keyboard, and the selection.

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
    rowCells[id].labelCell.style.paddingLeft = 0.4 + depth[id] * 0.8 + 'em';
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
    const expanded = children[id].length === 0 ? null : String(filtering() || !collapsed.has(id));
    if (rowShown[id].expanded === expanded) continue;
    rowShown[id].expanded = expanded;
    if (expanded === null) rowEls[id].removeAttribute('aria-expanded');
    else rowEls[id].setAttribute('aria-expanded', expanded);
  }
}

function baselineIds() {
  return new Set(state.baseline === null ? [] : state.baseline.diff.map((entry) => entry.id));
}

// A search or a filter is on: the tree shows what it finds, unfolded.
function filtering() {
  return query !== '' || changedOnly || limitsOnly || runningOnly;
}

// The clocks each filter keeps; the tree shows the clocks all of them keep.
function filterSets() {
  const sets = [];
  if (changedOnly) sets.push(baselineIds());
  if (limitsOnly) sets.push(new Set(brokenLimits().map((f) => f.clock)));
  if (runningOnly) sets.push(new Set(state.rows.filter((row) => row.rate !== 0).map((row) => row.id)));
  return sets;
}

function applyVisibility() {
  const visible = new Array(state.rows.length).fill(false);
  const filtered = filtering();
  const matched = found === null ? null : new Set(found.clocks);
  const kept = filterSets();
  if (!filtered) {
    for (const id of order) {
      const parent = state.rows[id].parent;
      visible[id] = parent === null || (visible[parent] && !collapsed.has(parent));
    }
  } else {
    for (const row of state.rows) {
      if (matched !== null && !matched.has(row.id)) continue;
      if (kept.some((set) => !set.has(row.id))) continue;
      visible[row.id] = true;
      // A search shows the path to each clock it finds; a filter shows
      // exactly the clocks it keeps.
      if (kept.length === 0) {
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
  else if (changedOnly && kept.length === 1) countText = counted(shown, 'clock differs', 'clocks differ');
  else if (kept.length !== 0) countText = counted(shown, 'clock shown', 'clocks shown');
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
// Looked up for every row at every edit: a map, made again with each structure.
let limitsFor = null;
let limitById = new Map();

function limitOf(id) {
  if (limitsFor !== structure) {
    limitsFor = structure;
    limitById = new Map((structure.limits || []).map((entry) => [entry[0], entry]));
  }
  return limitById.get(id) || null;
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
      rateTitle: problem !== undefined ? readableRates(problem) : limit !== null ? limitText(limit) : '',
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
  if (children[id].length === 0 || filtering()) return;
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
  const folding = !filtering();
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
  // Moving in the tree selects the clock moved to.
  if (next !== null && next !== undefined) {
    setActive(next, true);
    selectClock(next, false);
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
    setLimitsOnly(false);
    runningOnly = false;
    byId('running-only').checked = false;
    for (let up = state.rows[id].parent; up !== null; up = state.rows[up].parent) collapsed.delete(up);
    applyVisibility();
  }
  setActive(id, !focusField && document.activeElement && document.activeElement.closest('#tree-body') !== null);
  renderClockPanel();
  if (!focusField) showClockPanelTop();
  const index = fieldOfClock.get(id);
  if (index === undefined) return;
  const register = structure.fields[index].register;
  buildRegisterBody(register);
  registerEls[register].details.open = true;
  const field = fieldEls[index];
  field.row.classList.add('selected');
  if (focusField) field.control.focus();
}

// A selection keeps the clock panel's top (its path and the Set rate box)
// in view; editing goes to the field instead.
function showClockPanelTop() {
  const aside = byId('clock-panel').parentElement;
  const above = byId('clock-panel').getBoundingClientRect().top - aside.getBoundingClientRect().top;
  if (above < 0) aside.scrollTop += above;
}
