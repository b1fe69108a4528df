// The clock explorer page: the clock tree of a CCM register source, with the
// register fields to edit. Every rate, parent, gate state and register value
// comes from the WebAssembly module (the clock model and clocksummary's own
// code), as do undo and redo, the baseline's differences and the search;
// the scripts show what the module answers and hand it the edits.
//
// An edit touches only what it moves: each tree row remembers the texts it
// shows and writes a cell only when its text changes, a register's field
// table is built when the register is first opened, and the lists of the
// side panel keep the items whose text stayed.
//
// The page's scripts, one per part of the page, run in this order inside one
// function (the page template wraps them, so they share these names):
// explorer-page.js (this one: the module, the page's state, text helpers),
// explorer-tree.js, explorer-clock.js, explorer-registers.js,
// explorer-plan.js, explorer-export.js and explorer-main.js (the toolbar,
// the keys and the start).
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
let limitsOnly = false; // the limit count's filter: the clocks outside their limits
let runningOnly = false; // the clocks not at 0 Hz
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
    // {text, changed, added} or {error}: the edits merged into a board's
    // DCD text, as clocksummary --format=dcd --update FILE does.
    updateDcd: moduleHas(module, 'explorer_update_dcd') ? (name, bytes) => withBytes(bytes, (pointer) =>
      JSON.parse(module.ccall('explorer_update_dcd', 'string', ['string', 'number', 'number'],
        [name, pointer, bytes.length]))) : null,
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
  showBanner('notes', lines);
}

// A banner of notes: shown while it has lines, until dismissed or until
// the next edit (clearBanners).
function showBanner(id, lines) {
  const text = lines.join('\n');
  setText(byId(id), text);
  const banner = byId(id + '-banner');
  if (banner.hidden !== (text === '')) banner.hidden = text === '';
}

function clearBanners() {
  showBanner('notes', []);
  showBanner('rate-notes', []);
}

// The module's messages give rates in Hz ("88000000 Hz"): shown in the
// page's units.
function readableRates(text) {
  return text.replace(/\b(\d+) Hz\b/g, (whole, hz) => rateText(Number(hz)));
}
