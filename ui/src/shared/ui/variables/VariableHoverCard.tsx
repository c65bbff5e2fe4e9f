import { useState, type CSSProperties, type MouseEvent } from "react";
import { Eye, EyeOff } from "lucide-react";
import type { VariableResolver, VariableScopeName } from "../../variables/resolver";
import { describeVariable } from "./context";
import { SECRET_MASK } from "./secretMask";

export interface VariableHoverCardProps {
  name: string;
  lookup: VariableResolver;
  onEdit?: (scope: VariableScopeName) => void;
  onAdd?: (name: string) => void;
  /** Called after one of the card's actions, so the owner can close it. */
  onDone?: () => void;
  style?: CSSProperties;
  onPointerEnter?: () => void;
  onPointerLeave?: () => void;
}

/** Buttons on the card leave the focus where typing goes. */
const keepFocus = (event: MouseEvent) => event.preventDefault();

export function VariableHoverCard({ name, lookup, onEdit, onAdd, onDone, style, onPointerEnter, onPointerLeave }: VariableHoverCardProps) {
  const [revealed, setRevealed] = useState(false);
  const info = describeVariable(name, lookup);
  return (
    <div
      className="vl-var-card"
      data-testid="var-hover"
      role="tooltip"
      style={style}
      onPointerEnter={onPointerEnter}
      onPointerLeave={onPointerLeave}
    >
      <div className="vl-var-card-head">
        <code className="vl-var-card-name">{name}</code>
        {info.kind !== "missing" && (
          <span className={`vl-var-card-scope vl-var-scope-${info.kind === "user" ? info.scope : "dynamic"}`} data-testid="var-hover-scope">
            {info.scopeLabel}
          </span>
        )}
      </div>
      {info.kind === "missing" && (
        <>
          <div className="vl-var-card-missing" data-testid="var-hover-missing">
            Not found in active scopes
          </div>
          {onAdd && (
            <button
              type="button"
              className="vl-var-card-action"
              data-testid="var-hover-add"
              onMouseDown={keepFocus}
              onClick={() => {
                onAdd(name);
                onDone?.();
              }}
            >
              Add variable
            </button>
          )}
        </>
      )}
      {info.kind === "dynamic" && (
        <div className="vl-var-card-description" data-testid="var-hover-description">
          {info.description}
        </div>
      )}
      {info.kind === "user" && (
        <>
          <div className="vl-var-card-value-row">
            <code className={info.value === "" ? "vl-var-card-value vl-var-card-empty" : "vl-var-card-value"} data-testid="var-hover-value">
              {info.secret && !revealed ? SECRET_MASK : info.value === "" ? "(empty)" : info.value}
            </code>
            {info.secret && (
              <button
                type="button"
                className="vl-var-card-eye"
                aria-label={revealed ? "Hide value" : "Show value"}
                data-testid="var-hover-reveal"
                onMouseDown={keepFocus}
                onClick={() => setRevealed((r) => !r)}
              >
                {revealed ? <EyeOff size={13} /> : <Eye size={13} />}
              </button>
            )}
          </div>
          {onEdit && (
            <button
              type="button"
              className="vl-var-card-action"
              data-testid="var-hover-edit"
              onMouseDown={keepFocus}
              onClick={() => {
                onEdit(info.scope);
                onDone?.();
              }}
            >
              Edit in {info.scopeLabel}
            </button>
          )}
        </>
      )}
    </div>
  );
}
