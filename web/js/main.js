// main.js - the main window's page.
import { watchConnection } from './bridge.js';

const status = document.getElementById('connection');
watchConnection((open) => {
  status.dataset.state = open ? 'open' : 'closed';
  status.textContent = open ? 'connected to the back end' : 'back end unreachable, retrying…';
});
