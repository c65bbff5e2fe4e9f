// The variables that apply where an input sits, and what the inputs may offer around them.
import { useMemo, type ReactNode } from "react";
import { VariableContext, VariableInputContext, type VariableContextValue } from "./variableContext";
import { VariableInput } from "./VariableInput";

export { useVariableContext, VariableContext, type VariableContextValue } from "./variableContext";

export interface VariableProviderProps extends VariableContextValue {
  children: ReactNode;
}

export function VariableProvider({ lookup, onEdit, onAdd, children }: VariableProviderProps) {
  const value = useMemo(() => ({ lookup, onEdit, onAdd }), [lookup, onEdit, onAdd]);
  return (
    <VariableContext.Provider value={value}>
      <VariableInputContext.Provider value={VariableInput}>{children}</VariableInputContext.Provider>
    </VariableContext.Provider>
  );
}
