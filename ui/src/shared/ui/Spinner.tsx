import type { CSSProperties } from "react";

export interface SpinnerProps {
  size?: number;
  label?: string;
}

export function Spinner({ size = 16, label = "Loading" }: SpinnerProps) {
  const style = { width: size, height: size } as CSSProperties;
  return <span className="vl-spinner" role="status" aria-label={label} style={style} />;
}
