import { useEffect, useState, type ReactNode } from "react";
import { Zap } from "lucide-react";
import { useBridge } from "../platform/BridgeContext";

export interface AuthLayoutProps {
  children: ReactNode;
  topRight?: ReactNode;
  testId?: string;
}

/** The full-page layout of the signed-out, boot, home, onboarding and encryption screens. */
export function AuthLayout({ children, topRight, testId }: AuthLayoutProps) {
  const bridge = useBridge();
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    bridge.app.info().then(
      (info) => live && setVersion(info.version),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [bridge]);

  return (
    <div className="vl-auth-layout" data-testid={testId}>
      {topRight && <div className="vl-auth-top-right">{topRight}</div>}
      <div className="vl-auth-column">
        <div className="vl-brand">
          <span className="vl-brand-mark" aria-hidden="true">
            <Zap size={17} />
          </span>
          <span className="vl-brand-name">Velloran</span>
        </div>
        {children}
      </div>
      {version && <div className="vl-auth-version">v{version}</div>}
    </div>
  );
}
