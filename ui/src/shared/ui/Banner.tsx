import type { ReactNode } from "react";
import { CircleAlert, CircleCheck, Info, TriangleAlert } from "lucide-react";
import type { Tone } from "./tone";

const ICONS = { info: Info, success: CircleCheck, warning: TriangleAlert, danger: CircleAlert } as const;

export interface BannerProps {
  tone?: Tone;
  title?: ReactNode;
  children?: ReactNode;
  testId?: string;
  action?: ReactNode;
}

export function Banner({ tone = "info", title, children, testId, action }: BannerProps) {
  const Icon = ICONS[tone];
  return (
    <div className={`vl-banner vl-tone-${tone}`} role={tone === "danger" ? "alert" : "status"} data-testid={testId}>
      <Icon className="vl-banner-icon" size={16} aria-hidden="true" />
      <div className="vl-banner-text">
        {title && <strong>{title}</strong>}
        {children && <div>{children}</div>}
      </div>
      {action && <div className="vl-banner-action">{action}</div>}
    </div>
  );
}
