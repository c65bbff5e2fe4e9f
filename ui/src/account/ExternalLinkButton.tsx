import type { ReactNode } from "react";
import { useBridge } from "../platform/BridgeContext";
import { legalPageUrl, type LegalPage } from "./legal";
import { LinkButton } from "./links";

/** A link-styled button that opens a legal page in the system browser. */
export function ExternalLinkButton({ to, children, testId }: { to: LegalPage; children: ReactNode; testId?: string }) {
  const bridge = useBridge();
  return (
    <LinkButton data-testid={testId} onClick={() => void bridge.browser.open(legalPageUrl(to)).catch(() => undefined)}>
      {children}
    </LinkButton>
  );
}
