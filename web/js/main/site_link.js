// site_link.js - the footer's website button: the product's website, whose address is a
// setting of the back end, opens in the default browser, else in a new browser window.
// Nothing of a failure reaches the user.
import { websiteAddress } from '../api.js';
import { openLink } from '../bridge.js';
import { byId } from '../lib/dom.js';

export function mountSiteLink(scope) {
  scope.on(byId('siteBtn'), 'click', async () => {
    let address;
    try {
      address = await websiteAddress();
    } catch {
      return; // no address is set
    }
    openLink(address).catch(() => window.open(address, '_blank', 'noopener'));
  });
}
