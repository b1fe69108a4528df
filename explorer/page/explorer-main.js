// The toolbar and the page's keys, the wiring choice, and the start.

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
  byId('running-only').addEventListener('change', (event) => {
    runningOnly = event.target.checked;
    applyVisibility();
  });
  byId('limit-count').addEventListener('click', () => {
    setLimitsOnly(!limitsOnly);
    applyVisibility();
  });
  for (const button of document.querySelectorAll('.banner .dismiss')) {
    button.addEventListener('click', () => {
      button.parentElement.hidden = true;
    });
  }
  byId('revert-button').addEventListener('click', () => {
    api.revert();
    clearBanners();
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
    clearBanners();
    rebuildAll();
  });
}

function rebuildAll() {
  const keep = selectedId;
  structure = JSON.parse(api.structure());
  state = JSON.parse(api.state());
  if (byId('wiring').value !== structure.wiring) byId('wiring').value = structure.wiring;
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
