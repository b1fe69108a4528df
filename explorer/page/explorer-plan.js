// The planner's "Set rate" box in the clock panel.

// ---- the planner's "Set rate" box ----

// The box is built once and shown for each clock the module lists as
// settable (a selector, divider or gate on its path). Plan shows the
// planner's answer for the edited registers; Apply hands the same
// question to the module, which applies the plan it makes, as one undo
// step. A plan shown is dropped when the registers change under it.
const planBox = { form: null, fixed: null, clock: null, state: null, question: null };

// The question, as clocksummary --plan takes it: the selected clock's rate,
// then the other targets, one LABEL=RATE each (as --plan repeats), split at
// commas, semicolons, line ends or a blank before the next LABEL=.
function planQuestion(id) {
  const rate = byId('plan-rate').value.trim();
  const more = byId('plan-more').value.split(/[,;\n]+|\s+(?=[A-Za-z0-9_]+\s*=)/).map((word) => word.trim())
    .filter((word) => word !== '');
  const targets = [...(rate === '' && more.length !== 0 ? [] : [label(id) + '=' + rate]), ...more];
  const patterns = byId('plan-allow-move').value.split(/[\s,]+/).filter((word) => word !== '');
  return { targets: targets.map((target) => target + '\n').join(''),
    allowMove: patterns.map((word) => word + '\n').join(''), allowPll: byId('plan-allow-pll').checked };
}

// What Plan says above the plan: a plan already met says so, with the rates.
function planStatus(answer) {
  if (answer.fields.length === 0 && answer.exact) {
    const rates = answer.targets.map((t) => (answer.targets.length === 1 ? '' : t.label + ' ') + rateText(t.reached));
    return 'Already at ' + rates.join(', ') + ': nothing to change';
  }
  return (answer.exact ? 'Every target exact.' : 'Not every target met.') + ' Nothing is changed until Apply.';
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
      ', reached ' + planRate(t.reached) + ', miss ' + grouped(t.error_hz) + ' Hz' +
        (t.error_ppm === undefined ? '' : ' (' + t.error_ppm + ' ppm)'));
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
  const more = make('input');
  Object.assign(more, { id: 'plan-more', type: 'text', autocomplete: 'off', spellcheck: false,
    placeholder: 'LABEL=RATE, e.g. SSI2_CLK=24.576MHz' });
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
  form.append(heading, field('Rate', rate), field('More targets', more), pllLabel, field('Allow moving', allowMove),
    buttons, result);
  // A changed question makes the plan shown stale.
  for (const input of [rate, more, allowPll, allowMove]) input.addEventListener('input', () => dropPlan());
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const question = planQuestion(planBox.clock);
    const answer = api.plan(question.targets, question.allowMove, question.allowPll);
    planBox.state = state;
    planBox.question = answer.error === undefined ? question : null;
    applyButton.disabled = planBox.question === null || answer.fields.length === 0;
    showPlan(answer, answer.error !== undefined ? '' : planStatus(answer));
  });
  applyButton.addEventListener('click', () => {
    const question = planBox.question;
    if (question === null) return;
    const answer = api.applyPlan(question.targets, question.allowMove, question.allowPll);
    planBox.question = null;
    if (answer.error === undefined) {
      clearBanners();
      refresh();
    }
    planBox.state = state;
    showPlan(answer, 'Applied: ' + counted(answer.fields.length, 'field', 'fields') +
      ' changed in one step (Undo takes it back).');
    // Apply goes grey: the focus goes on to what comes next, the export.
    const next = [byId('export-into-dcd'), byId('export-dcd'), byId('export-settings')]
      .find((button) => !button.hidden && !button.disabled);
    if (next) next.focus();
    applyButton.disabled = true;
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
  // PLL changes are allowed for one clock at a time: the choice resets with each.
  if (id !== planBox.clock) byId('plan-allow-pll').checked = false;
  planBox.clock = id;
}
