// The server's colour themes for the fake server: GET /api/themes (the list),
// POST /api/themes/apply/<id> (the user's theme; "default" follows the server's
// default) and the four realtime theme events, sent when a test changes the list
// through the control routes:
//
//   PUT    /api/__themes              {themes: [...]}  replace the list, no event
//   POST   /api/__themes              {theme}          add one, "theme:created"
//   PUT    /api/__themes/<id>         {...members}     change one, "theme:updated"
//   DELETE /api/__themes/<id>                         remove one, "theme:deleted"
//   POST   /api/__themes/default/<id>                 make it the default, "theme:default"
//   GET    /api/__themes/applied                      the raw paths of every apply call
//
// Malformed lists, errors and delays come from the server's forced answers.
'use strict';
const { parseJSON, bearerUser } = require('./auth');

function palette(mode, family, primary, background, text) {
  return { mode, family, primary, secondary: primary, background, surface: background, card: background, text,
    textSecondary: text, accent: primary, danger: '#D93A52' };
}

// Presets: the built-in pair and two more families.
const PRESETS = [
  { id: 'emerald', name: 'Изумруд', isDefault: true, isPreset: true,
    palette: palette('light', 'emerald', '#5FC596', '#F8FCFA', '#111B21') },
  { id: 'emerald-night', name: 'Изумрудная ночь', isDefault: false, isPreset: true,
    palette: palette('dark', 'emerald', '#005C4B', '#0B141A', '#E9EDEF') },
  { id: 'sky', name: 'Небо', isDefault: false, isPreset: true,
    palette: palette('light', 'sky', '#3A7BD5', '#F0F7FF', '#10213A') },
  { id: 'sky-night', name: 'Ночное небо', isDefault: false, isPreset: true,
    palette: palette('dark', 'sky', '#5AA0F0', '#122237', '#E6EEF8') },
  { id: 'lavender', name: 'Лаванда', isDefault: false, isPreset: true,
    palette: palette('light', 'lavender', '#8A63C9', '#F7F1FF', '#241A33') },
  { id: 'lavender-night', name: 'Ночная лаванда', isDefault: false, isPreset: true,
    palette: palette('dark', 'lavender', '#B39CCD', '#211B34', '#EFE8F8') },
];

// The demo's fourth family, beside the three presets.
const DEMO_FAMILY = [
  { id: 'sunset', name: 'Закат', isDefault: false, isPreset: false,
    palette: palette('light', 'sunset', '#E0703A', '#FFF6F0', '#2B1A12') },
  { id: 'sunset-night', name: 'Ночной закат', isDefault: false, isPreset: false,
    palette: palette('dark', 'sunset', '#F08A5A', '#24150F', '#F6E9E2') },
];

function addDemoFamily(state) {
  const themes = themesOf(state);
  for (const theme of DEMO_FAMILY) {
    if (!themes.list.some((t) => t.id === theme.id)) themes.list.push(JSON.parse(JSON.stringify(theme)));
  }
}

function themesOf(state) {
  if (!state.themes) state.themes = { list: PRESETS.map((t) => JSON.parse(JSON.stringify(t))), applied: [] };
  return state.themes;
}

function reply(res, status, body) {
  if (res.destroyed) return true;
  const data = Buffer.from(JSON.stringify(body), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
  return true;
}

let io = null;

function emit(event, payload) {
  if (io) io.emit(event, payload);
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  const raw = url.pathname;
  if (raw !== '/api/themes' && !raw.startsWith('/api/themes/') && !raw.startsWith('/api/__themes')) return false;
  const t = themesOf(state);
  const m = req.method;
  let match;

  if (raw.startsWith('/api/__themes')) {
    const json = parseJSON(body) || {};
    if (raw === '/api/__themes' && m === 'PUT') {
      t.list = Array.isArray(json.themes) ? json.themes : [];
      return reply(res, 200, { ok: true });
    }
    if (raw === '/api/__themes' && m === 'POST') {
      t.list.push(json.theme);
      emit('theme:created', json.theme);
      return reply(res, 200, { ok: true });
    }
    if (raw === '/api/__themes/applied' && m === 'GET') return reply(res, 200, { applied: t.applied });
    if ((match = /^\/api\/__themes\/default\/([^/]+)$/.exec(raw)) && m === 'POST') {
      const id = decodeURIComponent(match[1]);
      for (const theme of t.list) theme.isDefault = theme.id === id;
      const theme = t.list.find((x) => x.id === id);
      emit('theme:default', theme ? { id: theme.id, name: theme.name, palette: theme.palette } : { id });
      return reply(res, 200, { ok: true });
    }
    if ((match = /^\/api\/__themes\/([^/]+)$/.exec(raw))) {
      const id = decodeURIComponent(match[1]);
      const i = t.list.findIndex((x) => x.id === id);
      if (i < 0) return reply(res, 404, { message: 'no such theme' });
      if (m === 'PUT') {
        Object.assign(t.list[i], json);
        const theme = t.list[i];
        emit('theme:updated', { id: theme.id, name: theme.name, palette: theme.palette });
        return reply(res, 200, theme);
      }
      if (m === 'DELETE') {
        t.list.splice(i, 1);
        emit('theme:deleted', { id });
        return reply(res, 200, { ok: true });
      }
    }
    return reply(res, 404, { message: 'unknown theme control' });
  }

  const user = bearerUser(req, state);
  if (!user) return reply(res, 401, { message: 'Unauthorized' });
  if (raw === '/api/themes' && m === 'GET') return reply(res, 200, t.list);
  if ((match = /^\/api\/themes\/apply\/(.+)$/.exec(raw)) && m === 'POST') {
    t.applied.push(raw);
    // One segment only: a path that climbs or adds segments names no theme.
    if (match[1].includes('/')) return reply(res, 404, { message: 'Тема не найдена' });
    const id = decodeURIComponent(match[1]);
    if (id === 'default') delete user.themeId;
    else if (t.list.some((x) => x.id === id)) user.themeId = id;
    else return reply(res, 404, { message: 'Тема не найдена' });
    return reply(res, 200, { ok: true, themeId: user.themeId ?? null });
  }
  return false;
}

handler.attach = (socketServer) => { io = socketServer; };

module.exports = handler;
module.exports.addDemoFamily = addDemoFamily;
