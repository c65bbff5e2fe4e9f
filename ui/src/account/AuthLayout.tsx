import type { ReactNode } from "react";
import { Zap } from "lucide-react";
import { useAppVersion } from "../platform/useAppVersion";

export interface AuthLayoutProps {
  children: ReactNode;
  topRight?: ReactNode;
  testId?: string;
}

/** The full-page layout of the signed-out, boot, home, onboarding and encryption screens. */
export function AuthLayout({ children, topRight, testId }: AuthLayoutProps) {
  const version = useAppVersion();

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
