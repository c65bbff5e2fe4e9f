import type { ReactNode } from "react";
import { cx } from "../shared/ui/classNames";

export interface AuthCardProps {
  title: ReactNode;
  subtitle?: ReactNode;
  children?: ReactNode;
  center?: boolean;
  className?: string;
  testId?: string;
}

export function AuthCard({ title, subtitle, children, center = false, className, testId }: AuthCardProps) {
  return (
    <div className={cx("vl-card", className)} data-testid={testId} style={center ? { alignItems: "center", textAlign: "center" } : undefined}>
      <h1 className="vl-card-title">{title}</h1>
      {subtitle && <p style={{ margin: 0, color: "var(--vl-color-text-secondary)" }}>{subtitle}</p>}
      {children}
    </div>
  );
}

/** A row of small texts and links under a form. */
export function AuthFooter({ children }: { children: ReactNode }) {
  return <div style={{ display: "flex", gap: "var(--vl-space-4)", justifyContent: "center", flexWrap: "wrap", fontSize: "var(--vl-font-size-sm)" }}>{children}</div>;
}
