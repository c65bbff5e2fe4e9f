import type { ReactNode } from "react";

export interface EmptyStateProps {
  icon?: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  testId?: string;
}

export function EmptyState({ icon, title, description, action, testId }: EmptyStateProps) {
  return (
    <div className="vl-empty" data-testid={testId}>
      {icon && <div className="vl-empty-icon">{icon}</div>}
      <div className="vl-empty-title">{title}</div>
      {description && <div className="vl-empty-description">{description}</div>}
      {action}
    </div>
  );
}
