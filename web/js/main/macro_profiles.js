// macro_profiles.js - the profile bar of the macro tab: a pill per profile to switch to,
// rename or delete it, the name dialog for a new or renamed profile (which the sequence
// editor uses too), and the export and import of the active profile as a file.
import { deleteProfile, exportProfile, importProfile, newProfile, renameProfile, switchProfile } from '../api.js';
import { byId, make } from '../lib/dom.js';
import { activeIndex, profileKeys } from './macro_state.js';

export const NAME_FOCUS_MS = 50;
export const NAME_MAX = 20;
// The regions that flash when the profile changes.
const REGIONS = ['pageMacroCommon', 'pageSpam', 'pageSpamRight', 'pageSeq', 'pageSeqRight'];

/**
 * Binds the bar and the name dialog; gives renderSchemePills(), openNameDialog(use) and
 * closeNameDialog(), where use = {title, value, placeholder, okText, ok(name)}: ok gets the
 * trimmed name and closes the dialog when it is done with it. `hooks.selected()` redraws
 * what shows the selected key.
 */
export function mountMacroProfiles(scope, page, hooks) {
  const state = page.macro;
  const modal = byId('schemeModal');
  const input = byId('smName');
  let use = null;

  const dropSequenceCopy = () => page.sequences?.dropWorkingCopy();

  const openNameDialog = (next) => {
    use = next;
    byId('smTitle').textContent = next.title;
    byId('smOk').textContent = next.okText;
    input.value = next.value;
    input.maxLength = next.maxLength ?? NAME_MAX;
    input.placeholder = next.placeholder;
    modal.classList.remove('hidden');
    scope.after(NAME_FOCUS_MS, () => input.focus());
  };
  const closeNameDialog = () => {
    use = null;
    modal.classList.add('hidden');
  };
  const confirmName = () => use?.ok(input.value.trim());

  const flash = () => {
    for (const id of REGIONS) {
      const el = byId(id);
      if (!el || el.classList.contains('tab-hidden')) continue;
      el.classList.remove('macro-flash');
      void el.offsetWidth; // restarts the animation
      el.classList.add('macro-flash');
    }
  };

  const toProfile = async (index) => {
    try {
      await switchProfile(index);
    } catch (err) {
      page.toast(err);
      return;
    }
    dropSequenceCopy();
    await page.refresh().catch(() => {});
    const keys = profileKeys(page.state.snapshot);
    if (keys.length && !keys.some((k) => k.key === state.selected)) {
      state.selected = keys[0].key;
      hooks.selected();
    }
    flash();
  };

  const newName = () =>
    openNameDialog({
      title: page.t('modal.newScheme'),
      value: '',
      placeholder: page.t('modal.name.ph'),
      okText: page.t('modal.create'),
      ok: async (name) => {
        if (!name) return page.toast(page.t('toast.scheme.name.required'));
        try {
          await newProfile(name);
        } catch (err) {
          return page.toast(err);
        }
        closeNameDialog();
        page.toast(page.t('toast.scheme.created', { name }));
        dropSequenceCopy();
        await page.refresh().catch(() => {});
      },
    });

  const rename = (index, old) =>
    openNameDialog({
      title: page.t('scheme.rename.title'),
      value: old,
      placeholder: page.t('scheme.rename.title'),
      okText: page.t('modal.ok'),
      ok: async (name) => {
        if (!name) return page.toast(page.t('toast.scheme.name.required'));
        if (name === old) return closeNameDialog();
        try {
          await renameProfile(index, name);
        } catch (err) {
          return page.toast(`⚠ ${err}`);
        }
        closeNameDialog();
        await page.refresh().catch(() => {});
      },
    });

  const remove = (index, name) => {
    if ((page.state.snapshot?.profiles?.length ?? 0) <= 1) {
      page.toast(page.t('toast.scheme.keepOne'));
      return;
    }
    page.showConfirm(page.t('scheme.del.title'), page.t('confirm.delete.scheme', { name }), page.t('modal.delete'), async () => {
      try {
        await deleteProfile(index);
      } catch (err) {
        page.toast(err);
        return;
      }
      page.toast(page.t('toast.scheme.deleted', { name }));
      dropSequenceCopy();
      await page.refresh().catch(() => {});
    });
  };

  const pill = (profile, index, active) => {
    const name = String(profile?.name ?? '');
    const el = make('div', 'scheme-pill');
    el.classList.toggle('on', active);
    el.dataset.index = String(index);
    const remover = make('span', 'pill-del', '×');
    remover.title = page.t('scheme.del.title');
    remover.addEventListener('click', (e) => {
      e.stopPropagation();
      remove(index, name);
    });
    el.append(remover, make('span', 'pill-label', page.t('scheme.count', { n: index + 1 })), make('span', 'pill-name', name));
    if (active) {
      const editor = make('span', 'pill-edit', '✎');
      editor.title = page.t('scheme.rename.title');
      editor.addEventListener('click', (e) => {
        e.stopPropagation();
        rename(index, name);
      });
      el.append(editor);
    }
    el.addEventListener('click', () => toProfile(index));
    return el;
  };

  const renderSchemePills = () => {
    const snapshot = page.state.snapshot;
    const profiles = Array.isArray(snapshot?.profiles) ? snapshot.profiles : [];
    const active = activeIndex(snapshot);
    const adder = make('div', 'scheme-pill add', `＋ ${page.t('scheme.new')}`);
    adder.id = 'schemeNew';
    adder.addEventListener('click', newName);
    byId('schemePills').replaceChildren(...profiles.map((p, i) => pill(p, i, i === active)), adder);
  };

  // The file's outcome as a notice; a closed dialog says nothing.
  const notice = (title, text) => page.showConfirm(page.t(title), String(text ?? ''), page.t('modal.ok'), null, true);
  const fileFailed = (err) => {
    if (err !== 'cancelled') notice('meter.hist.fail', err);
  };
  scope.on(byId('macroExportBtn'), 'click', () => {
    exportProfile(activeIndex(page.state.snapshot) ?? 0).then((reply) => notice('meter.hist.done', reply), fileFailed);
  });
  scope.on(byId('macroImportBtn'), 'click', () => {
    importProfile().then(async (reply) => {
      await page.refresh().catch(() => {});
      notice('meter.hist.done', reply);
    }, fileFailed);
  });

  scope.on(byId('smOk'), 'click', confirmName);
  scope.on(byId('smCancel'), 'click', closeNameDialog);
  scope.on(byId('smClose'), 'click', closeNameDialog);
  scope.on(modal, 'mousedown', (e) => {
    if (e.target === modal) closeNameDialog();
  });
  scope.on(input, 'keydown', (e) => {
    if (e.key === 'Enter') confirmName();
  });
  scope.on(document, 'keydown', (e) => {
    if (e.key === 'Escape' && use) closeNameDialog();
  });

  return { renderSchemePills, openNameDialog, closeNameDialog };
}
