// The clock panel: the selected clock, its path from the source, and the
// actions on it.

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
