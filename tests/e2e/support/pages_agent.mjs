// The agent as shipped (VORNIX_AGENT, carrying the pages' build), driven through its own pages.
import { RunningAgent } from './agent.mjs';
import { eventually } from './process.mjs';

// Chromium 102 has no Element.checkVisibility. Playwright's locators query the page from an
// isolated world of their own, whose DOM prototypes are not the page's, so the polyfill goes into
// every execution context as each is created.
function polyfillCheckVisibility() {
  if (Element.prototype.checkVisibility) return;
  Element.prototype.checkVisibility = function checkVisibility() {
    const style = getComputedStyle(this);
    return style.display !== 'none' && style.visibility !== 'hidden' && this.getClientRects().length > 0;
  };
}

// Gives every execution context of the page, now and later, the polyfill.
export async function polyfillEveryContext(page) {
  const session = await page.context().newCDPSession(page);
  const expression = `(${polyfillCheckVisibility})()`;
  session.on('Runtime.executionContextCreated', ({ context }) => {
    session.send('Runtime.evaluate', { expression, contextId: context.id }).catch(() => {
      // A context that went away needs no polyfill.
    });
  });
  await session.send('Runtime.enable');
}

export class PagesAgent extends RunningAgent {
  // `environment` adds to or replaces the agent's environment variables.
  static start(folders, environment = {}) {
    return super.start(folders, [], process.env.VORNIX_AGENT, environment);
  }

  // Signs in through the login form and waits for the relay to connect.
  async signIn(email, password) {
    await this.page.getByPlaceholder('you@example.com').fill(email);
    await this.page.getByPlaceholder('••••••••').fill(password);
    await this.page.getByRole('button', { name: 'Sign in' }).click();
    await this.relayConnected();
  }

  async relayConnected() {
    await this.page.getByTestId('status-Vornix').getByText('Connected', { exact: true }).waitFor({ timeout: 30000 });
  }

  // The pages have rendered once the header's title is there.
  async pageLoaded() {
    await polyfillEveryContext(this.page);
    await eventually(
      () => this.page.evaluate(() => document.querySelector('.product-name')?.textContent === 'VORNIX AGENT')
        .catch(() => false),
      'the pages');
  }
}
