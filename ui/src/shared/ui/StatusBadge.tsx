import { httpStatusTexts, statusTone } from "./httpStatus";

export interface StatusBadgeProps {
  code: number;
  text?: string;
  testId?: string;
}

export function StatusBadge({ code, text, testId }: StatusBadgeProps) {
  const tone = statusTone(code);
  const reason = text || httpStatusTexts[code] || "";
  return (
    <span className={`vl-status-badge vl-tone-${tone}`} data-tone={tone} data-testid={testId}>
      {reason ? `${code} ${reason}` : String(code)}
    </span>
  );
}
