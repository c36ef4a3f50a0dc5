// site_link.js - the addresses the main page opens in the default browser (else in a new
// browser window): the footer's website button opens the product's website. Each address is
// a setting of the back end; nothing of a failure reaches the user.
import { websiteAddress } from '../api.js';
import { openLink } from '../bridge.js';
import { byId } from '../lib/dom.js';

/** Opens the address that `address()` gives; nothing when it gives none. */
export async function openSettingAddress(address) {
  let url;
  try {
    url = await address();
  } catch {
    return; // no address is set
  }
  openLink(url).catch(() => window.open(url, '_blank', 'noopener'));
}

export function mountSiteLink(scope) {
  scope.on(byId('siteBtn'), 'click', () => openSettingAddress(websiteAddress));
}
