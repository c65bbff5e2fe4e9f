import type { ButtonHTMLAttributes, CSSProperties, ReactNode } from "react";
import { Link } from "react-router-dom";

const linkStyle: CSSProperties = {
  padding: 0,
  border: 0,
  background: "none",
  color: "var(--vl-color-accent-default)",
  font: "inherit",
  cursor: "pointer",
  textDecoration: "none",
};

/** A link-styled button. */
export function LinkButton({ style, ...rest }: ButtonHTMLAttributes<HTMLButtonElement>) {
  return <button type="button" style={{ ...linkStyle, ...style }} {...rest} />;
}

/** A link to another route of the program. */
export function RouteLink({ to, testId, children }: { to: string; testId?: string; children: ReactNode }) {
  return (
    <Link to={to} data-testid={testId} style={linkStyle}>
      {children}
    </Link>
  );
}
