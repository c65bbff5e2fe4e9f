import type { ReactNode } from "react";
import { cx } from "../shared/ui/classNames";

export interface SettingsSectionProps {
  title: string;
  intro?: ReactNode;
  testId: string;
  danger?: boolean;
  /** Beside the title, at the right: the section's own buttons. */
  actions?: ReactNode;
  children?: ReactNode;
}

/** One section of the account and security pages: a title, an intro and its form. */
export function SettingsSection({ title, intro, testId, danger = false, actions, children }: SettingsSectionProps) {
  return (
    <section className={cx("vl-account-section", danger && "vl-account-section-danger")} data-testid={testId}>
      <div className="vl-account-section-head">
        <h3 className="vl-account-section-title">{title}</h3>
        {actions && <div className="vl-account-section-actions">{actions}</div>}
      </div>
      {intro && <p className="vl-account-section-intro">{intro}</p>}
      {children}
    </section>
  );
}
