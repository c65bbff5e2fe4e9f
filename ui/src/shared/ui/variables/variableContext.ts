// The contexts that variable-aware inputs read. Kept apart from the inputs themselves so that
// plain text fields, on every screen, carry nothing more than these.
import { createContext, useContext, type ComponentType, type InputHTMLAttributes, type RefAttributes } from "react";
import type { VariableResolver, VariableScopeName } from "../../variables/resolver";

export interface VariableContextValue {
  lookup: VariableResolver;
  /** Opens the place where that scope's variables are edited. */
  onEdit?: (scope: VariableScopeName) => void;
  /** Offers to add a missing variable. */
  onAdd?: (name: string) => void;
}

export const VariableContext = createContext<VariableContextValue | null>(null);

/** The context of the nearest provider, or null: inputs outside any are plain inputs. */
export function useVariableContext(): VariableContextValue | null {
  return useContext(VariableContext);
}

export type InputComponent = ComponentType<InputHTMLAttributes<HTMLInputElement> & RefAttributes<HTMLInputElement>>;

/** The variable-aware input, given by the provider to the text fields inside it. */
export const VariableInputContext = createContext<InputComponent | null>(null);
