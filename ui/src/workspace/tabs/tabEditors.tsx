// The editor each kind of tab shows.
import type { ComponentType } from "react";
import { ExampleEditor, RequestView } from "../../request/editor";
import { ContainerEditor } from "../container/ContainerEditor";
import { EnvironmentEditor } from "../environments/EnvironmentEditor";

export type TabEditorKind = "request" | "example" | "collection" | "folder" | "environment" | "globals";

export interface TabEditorProps {
  itemId: string;
}

/** Draft tabs and requests show the request editor. */
export const tabEditors: Record<TabEditorKind, ComponentType<TabEditorProps>> = {
  request: (props) => <RequestView {...props} />,
  example: (props) => <ExampleEditor {...props} />,
  collection: ContainerEditor,
  folder: ContainerEditor,
  environment: EnvironmentEditor,
  globals: EnvironmentEditor,
};
