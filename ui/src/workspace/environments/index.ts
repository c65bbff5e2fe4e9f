export { EnvironmentEditor } from "./EnvironmentEditor";
export { createEnvironment, deleteEnvironment, environmentItems, renameEnvironment } from "./environmentItems";
export { EnvironmentsPanel } from "./EnvironmentsPanel";
export { EnvironmentQuickLook, EnvironmentSelector } from "./EnvironmentSelector";
export {
  configureEnvironmentHost,
  defaultGlobals,
  environmentActions,
  globalsTabId,
  isGlobalsTabId,
  loadGlobals,
  parseGlobals,
  resetEnvironments,
  saveGlobals,
  SECRET_MASK,
  useEnvironmentStore,
} from "./environmentStore";
export { EnvironmentTabArea } from "./EnvironmentTabArea";
export { activeEnvironment, addVariable, collectionOf, resolveVariables, useVariables, type AddScope } from "./lookups";
export { exportSeam, tabSeam } from "./tabSeam";
export { applyVariableMutations, upsertVariable } from "./variableRules";
export { VariableScope, useOpenScope } from "./VariableScope";
export { VariablesTable, VariableValueInput, type VariablesTableProps } from "./VariablesTable";
